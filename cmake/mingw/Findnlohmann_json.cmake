include(header_library)
header_library(nlohmann_json::nlohmann_json nlohmann)

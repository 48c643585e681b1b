// rangeherd-sim: runs a scenario against the module and says how it went.
#include "host/cli/progress.h"
#include "host/cli/summary.h"
#include "host/simulation/logging.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>

namespace rangeherd::host {
namespace {

// These are the exit codes of the process, and the footer in declare promises them to the user, so
// change both together.
enum exit_status { success = 0, run_failed = 1, unusable_input = 2 };

// Without a seed the scenario's own stays in force, and an empty module_path means the module
// beside the program.
struct options {
    std::string scenario_path;
    std::optional<u64> seed;
    bool json = false;
    std::string log_level = "OFF";
    std::string module_path;
};

// The command keeps references to these fields and fills them while it parses, so the options must
// live at least until parsing is done.
void declare(CLI::App& command, options& given) {
    const CLI::IsMember log_levels({"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "OFF"}, CLI::ignore_case);
    // An empty answer lets the text pass. The check sees the raw text, before it is converted to a
    // number.
    const CLI::Validator seed_text(
        [](const std::string& text) { return seed_from_text(text) ? "" : std::string("must be ") + seed_form; }, "");
    command.allow_windows_style_options(false); // a path may begin with a slash
    command.add_option("SCENARIO", given.scenario_path, "A scenario file, such as those in scenarios/")->required();
    command.add_option("--seed", given.seed, "Use this seed instead of the scenario's")->check(seed_text);
    command.add_flag("--json", given.json, "Print only the report, as JSON");
    // The transform also replaces the text by the list's spelling, so "debug" reaches
    // configure_logging as "DEBUG".
    command.add_option("--log", given.log_level, "Write the module's log to standard error")->transform(log_levels);
    command.add_option("--module", given.module_path, "Load this module instead of the one beside the program");
    command.footer("Exit status: 0 when every task is complete and nothing was violated, 1 when not,\n"
                   "2 when the scenario or the module cannot be used.");
}

std::string module_path(const options& given) {
    // A bare file name would send the loader to the system's folders.
    if (!given.module_path.empty()) return std::filesystem::absolute(given.module_path).string();
    // The address of this very function tells which file the running program was loaded from. Only
    // the file name is then exchanged, so the folder stays.
    std::filesystem::path program = platform::module_holding(reinterpret_cast<const void*>(&module_path)).path;
    return program.replace_filename(RANGEHERD_MODULE_FILE).string();
}

exit_status simulate(const options& given) {
    // The scenario is read first, so one that cannot be loaded throws before the module is
    // touched. Logging is set up before the module is loaded.
    scenario plan = load_scenario(given.scenario_path);
    plan.seed = given.seed.value_or(plan.seed);
    configure_logging(given.log_level);
    const module_file module(module_path(given));

    report outcome;
    if (given.json) {
        outcome = run(plan, module.entries());
        std::cout << to_json(outcome) << '\n';
    } else {
        print_introduction(std::cout, plan);
        progress_display progress(std::cout);
        outcome = run(plan, module.entries(), [&](const simulation& running) { progress.after_step(running); });
        print_summary(std::cout, plan, outcome);
    }
    // _Exit need not flush any stream, so without this the end of the report could be lost.
    std::cout.flush();

    // Unloading would run the destructors of a module that stopped halfway.
    if (outcome.module_is_broken) std::_Exit(run_failed);
    return outcome.is_success() ? success : run_failed;
}

} // namespace
} // namespace rangeherd::host

int main(int argc, char** argv) {
    using namespace rangeherd::host;
    CLI::App command("Runs whole downloads against the rangeherd module, on a simulated network and a virtual clock.",
                     "rangeherd-sim");
    options given;
    declare(command, given);
    try {
        command.parse(argc, argv);
        return simulate(given);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp is itself a std::exception and has to be caught first, or --help would count
        // as unusable input.
        std::cout << command.help();
        return success;
    } catch (const std::exception& error) {
        std::cerr << "rangeherd-sim: " << error.what() << '\n';
        return unusable_input;
    }
}

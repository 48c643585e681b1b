// The system's `sockaddr_in`, for code that has to fill one.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#else
#include <netinet/in.h>
#endif

#pragma once
// Marks what a host may call; everything else in the library stays hidden (libTN6200.so on
// Linux, TN6200.dll on Windows, where a host's declarations import what the DLL exports).
#if defined(_WIN32)
#if defined(TN6200_BUILDING_LIBRARY)
#define TN6200_API __declspec(dllexport)
#else
#define TN6200_API __declspec(dllimport)
#endif
#elif defined(TN6200_BUILDING_LIBRARY)
#define TN6200_API __attribute__((visibility("default")))
#else
#define TN6200_API
#endif

#pragma once
// Marks what a host may call; everything else in libTN6200.so stays hidden.
#if defined(TN6200_BUILDING_LIBRARY)
#define TN6200_API __attribute__((visibility("default")))
#else
#define TN6200_API
#endif

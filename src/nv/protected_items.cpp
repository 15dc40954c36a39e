#include "nv/protected_items.h"

#include <algorithm>
#include <iterator>

namespace tn6200 {

namespace {

constexpr int kStackIdx = 59;

// Caller modes 0 and 1 with settings flag A: identity, keys and lifetime counters...
constexpr int kStepModeKept[] = {0 /*ESN*/,     114 /*FACTORY_INFO*/, 25 /*A_KEY*/,      27 /*SSD_A*/,
                                 29 /*SSD_B*/,  59 /*STACK_IDX*/,     191 /*LIFE_TIMER_G*/, 170 /*LIFE_CNT*/};
// ...and outside a script download also the security codes.
constexpr int kStepModeKeptInUpgrade[] = {85 /*SEC_CODE*/, 219 /*OTKSL*/};

// Caller modes 2 and 3.
constexpr int kHostModeKept[] = {0 /*ESN*/,           114 /*FACTORY_INFO*/,    25 /*A_KEY*/,
                                 85 /*SEC_CODE*/,     219 /*OTKSL*/,           59 /*STACK_IDX*/,
                                 191 /*LIFE_TIMER_G*/, 170 /*LIFE_CNT*/,       906 /*PPP_PASSWORD*/,
                                 466 /*DS_MIP_SS_USER_PROF*/, 1192 /*HDR_AN_AUTH_PASSWD_LONG*/};
// ...and outside a script download also the subscription items.
constexpr int kHostModeKeptInUpgrade[] = {37 /*ACCOLC*/, 215 /*DIR_NUMBER_PCS*/, 32 /*MIN1*/,
                                          33 /*MIN2*/,   27 /*SSD_A*/,          29 /*SSD_B*/};

template <std::size_t N>
bool In(const int (&list)[N], int item)
{
    return std::find(std::begin(list), std::end(list), item) != std::end(list);
}

} // namespace

bool IsProtectedScriptItem(int item, int callerMode, bool flagA, bool scriptDownload)
{
    if (callerMode == 0 || callerMode == 1) {
        if (item == kStackIdx)
            return true;
        if (!flagA)
            return false;
        return In(kStepModeKept, item) || (!scriptDownload && In(kStepModeKeptInUpgrade, item));
    }
    if (callerMode == 2 || callerMode == 3)
        return In(kHostModeKept, item) || (!scriptDownload && In(kHostModeKeptInUpgrade, item));
    return false;
}

} // namespace tn6200

/*
 * Derives the driver version from the build date text, which tests can replace: ParseBuildDate
 * splits the date, and GetDriverVersion packs it into g_nDriverVersion and a dotted string.
 */
#include "foundation/driver_version.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/folders.h"
#include "tavimo_build_date.h"

int g_nDriverVersion = 0;

namespace {
std::string g_testDate;
bool g_useTestDate = false;
} // namespace

const char *BuildDateText()
{
    return g_useTestDate ? g_testDate.c_str() : TAVIMO_BUILD_DATE;
}

void SetBuildDateForTest(const char *date)
{
    g_useTestDate = date != nullptr;
    g_testDate = date ? date : "";
}

void ParseBuildDate(const char *date, int *year, int *month, int *day)
{
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (date == nullptr)
        return;
    const size_t len = strlen(date);
    // A text shorter than 8 characters leaves every output as the caller set it.
    if (len < 8)
        return;
    if (year)
        *year = atoi(date + len - 4) - 2000;
    if (month) {
        for (int i = 0; i < 12; ++i)
            if (strncmp(date, kMonths[i], 3) == 0)
                *month = i + 1;
    }
    if (day) {
        char mid[16] = {0};
        // The day lies between the month name and the year: for "Jul  2 2015" (11 characters) n =
        // 4, the copy is "  2 ", and trimming leaves "2".
        const size_t n = len - 4 - 3;
        memcpy(mid, date + 3, n < sizeof mid - 1 ? n : sizeof mid - 1);
        TrimString(mid);
        *day = atoi(mid);
    }
}

void GetDriverVersion(char *text)
{
    int year = 0, month = 0, day = 0;
    ParseBuildDate(BuildDateText(), &year, &month, &day);
    // A date outside the compiler's form can give a negative year; shifting
    // a negative number is undefined, so the packing is done by arithmetic.
    g_nDriverVersion = static_cast<int>(static_cast<unsigned>(day) + (static_cast<unsigned>(year) << 16) +
                                        static_cast<unsigned>(month) * 256u);
    // That date gives 2 + 15*65536 + 7*256 = 984834 and the text "15.07.02"; a size of 9 holds the
    // eight characters and the terminator.
    if (text)
        snprintf(text, 9, "%02d.%02d.%02d", year, month, day);
}

// UnifiedDevice.xml, the boards' hotkey solutions, as a file on disk.
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/device_solutions.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tavimo::fuzz::QuietProgram();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::memset(g_stSolutionInfo, 0, sizeof g_stSolutionInfo);
    const std::string path = tavimo::fuzz::WriteScratch("UnifiedDevice.xml", data, size);
    const int n = GetXMLInfo(path.c_str());
    if (n < 1 || n > MAX_SOLUTION_NUM)
        abort();
    for (const auto &solution : g_stSolutionInfo)
        for (const SOLUTIONINFO &e : solution)
            if (e.buttonCount < 0 || e.buttonCount > MAX_SOLUTION_BUTTON_NUM)
                abort();
    // The keyword table, with the first line of the input as the keyword.
    const std::string keyword(reinterpret_cast<const char *>(data),
                              strnlen(reinterpret_cast<const char *>(data), size));
    SolutionFunctionCode(keyword.substr(0, keyword.find('\n')).c_str());
    return 0;
}

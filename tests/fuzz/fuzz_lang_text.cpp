// lang.dat, the user-interface texts, read from the configuration folder.
#include <cstdio>
#include <string>

#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tavimo::fuzz::QuietProgram();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Two folders in turn: the parsed file is kept per path, so a new path
    // makes every input a fresh parse.
    static int turn = 0;
    turn ^= 1;
    const std::string folder = turn ? "a" : "b";
    tavimo::fuzz::WriteScratch(folder + "/lang.dat", data, size);
    snprintf(g_szConfigPath, sizeof g_szConfigPath, "%s/%s", tavimo::fuzz::ScratchDir().c_str(), folder.c_str());
    for (const char *code : {"ENG", "CHS"}) {
        g_strLangCode = QString::fromLatin1(code);
        for (int id : {0, 1, 7, 503, 591, 611, -1, 2147483647})
            GetLangStr(id);
        GetLocalStr(size > 0 ? data[0] : 0);
    }
    return 0;
}

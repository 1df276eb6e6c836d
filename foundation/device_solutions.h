// UnifiedDevice.xml: the boards' hotkey solutions, which side handles each
// button and which function the driver performs for it. The file is read line
// by line with substring tests, one tag per line, in any letter case.
#pragma once

constexpr int MAX_SOLUTION_NUM = 40;
constexpr int MAX_SOLUTION_BUTTON_NUM = 150;

enum SolutionButtonType { BUTTON_APPONLY = 0, BUTTON_SERVERONLY = 1, BUTTON_COMPOUND = 2, BUTTON_OTHER = 3 };
constexpr int SOLUTION_FUNCTION_NULL = 200;

struct SOLUTIONINFO {
    int solutionID;   // in every entry of a solution; 0 marks an unused solution
    int buttonCount;  // in entries 0 .. count-1
    int buttonType;   // SolutionButtonType
    int functionCode; // CONTENT keyword code; 0 without a FUNCTION line
};

// Solutions in file order; an entry is indexed by the button's id.
extern SOLUTIONINFO g_stSolutionInfo[MAX_SOLUTION_NUM][MAX_SOLUTION_BUTTON_NUM];

// Reads the file into g_stSolutionInfo (not cleared first). Returns the number
// of solutions (1 also when there is none), -1 for a null path, 100 when the
// file cannot be opened.
int GetXMLInfo(const char *filePath);

// The code of a CONTENT keyword (upper case), or -1 when it is not one.
int SolutionFunctionCode(const char *keyword);

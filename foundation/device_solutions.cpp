/*
 * Fills the global solution table from UnifiedDevice.xml text. GetXMLInfo reads the file whole,
 * upper-cases each line and hands it to a SolutionReader. The reader is a four-state machine: it
 * waits for <SOLUTIONS>, opens a table row for each SOLUTION tag with a non-zero ID, and records
 * each BUTTON's type at the column of its id. For server-only and compound buttons it takes the
 * next CONTENT line as that button's function code. A solution's button count is written only when
 * the next solution opens or when finish runs, so finish must follow the last line.
 */
#include "foundation/device_solutions.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <cstring>

#include "foundation/debug_log.h"
#include "foundation/guarded_file.h"
#include "foundation/text_codec.h"

SOLUTIONINFO g_stSolutionInfo[MAX_SOLUTION_NUM][MAX_SOLUTION_BUTTON_NUM];

namespace {

// Each readLine takes at most this many bytes, so a longer line arrives in pieces that the reader
// tests one by one.
constexpr int kLineChars = 289;

// Searched in order by SolutionFunctionCode with an exact match, so keywords must already be upper
// case, as the reader makes them; NULL maps to SOLUTION_FUNCTION_NULL, not to -1.
const struct {
    const char *keyword;
    int code;
} kFunctions[] = {
    {"UNDO", 0},
    {"PAGEDOWN", 1},
    {"PAGEUP", 2},
    {"COPY", 3},
    {"CUT", 4},
    {"PASTE", 5},
    {"ENTER", 6},
    {"TAB", 7},
    {"ESC", 8},
    {"BACKSPACE", 9},
    {"ALT+F4", 10},
    {"CALIBRATE", 11},
    {"REDO", 12},
    {"STARTAPP", 13},
    {"DOUBLECLICK", 14},
    {"RIGHTCLICK", 15},
    {"WINDOWONOFF", 16},
    {"WINDOWSWITCH", 17},
    {"NULL", SOLUTION_FUNCTION_NULL},
};

// BeforeList lasts until <SOLUTIONS> is seen, BetweenSolutions waits for a SOLUTION tag,
// InSolution takes BUTTON lines, and ExpectFunction waits for the CONTENT line of the last
// server-only or compound button.
enum class State { BeforeList, BetweenSolutions, InSolution, ExpectFunction };

// The text between the first double quote at or after from and the next one;
// false when there is no such pair.
bool QuotedAfter(const QByteArray &line, int from, QByteArray *value)
{
    if (from < 0)
        return false;
    const int open = line.indexOf('"', from);
    if (open < 0)
        return false;
    const int close = line.indexOf('"', open + 1);
    if (close < 0)
        return false;
    *value = line.mid(open + 1, close - open - 1);
    return true;
}

// The decimal number quoted after the first "="; 0 when there is none.
int QuotedIdAfterEquals(const QByteArray &line)
{
    QByteArray text;
    // The search starts at the first '=' of the line, so on <BUTTON ID="5" TYPE="COMPOUND"> it
    // reads "5", not the type; with no '=' indexOf gives -1 and QuotedAfter refuses it.
    if (!QuotedAfter(line, line.indexOf('='), &text))
        return 0;
    bool ok = false;
    // A value such as "A7" fails the base-10 parse and counts as 0, the same as no value.
    const int id = text.trimmed().toInt(&ok, 10);
    return ok ? id : 0;
}

// The word is already upper case; any other word, an empty one included, becomes BUTTON_OTHER.
int ButtonType(const QByteArray &word)
{
    if (word == "APPONLY")
        return BUTTON_APPONLY;
    if (word == "SERVERONLY")
        return BUTTON_SERVERONLY;
    if (word == "COMPOUND")
        return BUTTON_COMPOUND;
    return BUTTON_OTHER;
}

class SolutionReader {
public:
    void line(const QByteArray &text);
    // Writes the last solution's button count and returns rows 0..m_index as a count: three
    // solutions give 3, and no solution also gives 1 because m_index starts at 0.
    int finish()
    {
        closeSolution();
        return m_index + 1;
    }

private:
    void openSolution(int id);
    void closeSolution();
    void button(const QByteArray &text);
    bool function(const QByteArray &text);

    State m_state = State::BeforeList;
    int m_index = 0; // table index of the current (or last) solution
    // False until the first solution opens, so that one goes to row 0 rather than row 1.
    bool m_haveSolution = false;
    // Counts accepted BUTTON lines of the current solution, not distinct ids; closeSolution caps
    // it at the row width.
    int m_buttonCount = 0;
    int m_buttonId = -1; // entry the next FUNCTION line belongs to
};

void SolutionReader::line(const QByteArray &text)
{
    switch (m_state) {
    case State::BeforeList:
        if (text.contains("<SOLUTIONS>"))
            m_state = State::BetweenSolutions;
        break;
    case State::BetweenSolutions:
        // The <SOLUTIONS> line also contains "<SOLUTION" but is seen in BeforeList, so it opens
        // nothing. An ID of 0, or one that does not parse, is skipped, since 0 marks an unused
        // row.
        if (text.contains("<SOLUTION") && text.contains("ID") && text.contains('=')) {
            const int id = QuotedIdAfterEquals(text);
            if (id != 0)
                openSolution(id);
        }
        break;
    case State::InSolution:
        if (text.contains("<BUTTON"))
            button(text);
        else if (text.contains("</SOLUTION"))
            m_state = State::BetweenSolutions;
        break;
    case State::ExpectFunction:
        // A line holding both the closing tag and <FUNCTION goes on to the CONTENT test, so a
        // function given on the closing line still counts.
        if (text.contains("</SOLUTION") && !text.contains("<FUNCTION")) {
            // A button without its FUNCTION line closes the solution like any
            // other; the solutions after it are read as well.
            m_state = State::BetweenSolutions;
        } else if (text.contains("CONTENT")) {
            // A keyword without its closing quote is a broken line: skipped.
            if (function(text))
                m_state = State::InSolution;
        } else if (text.contains("<BUTTON")) {
            // The previous button had no FUNCTION line: this is the next one.
            m_state = State::InSolution;
            button(text);
        }
        break;
    }
}

void SolutionReader::openSolution(int id)
{
    // Rows are used in file order: with 40 rows, the 41st solution finds next = 40 and is dropped.
    const int next = m_haveSolution ? m_index + 1 : 0;
    if (next >= MAX_SOLUTION_NUM) {
        WriteDebugLog(LOG_GUI, "GetXMLInfo", LOG_LEVEL_NOTICE, "solution ID(%d) ignored, the table holds %d solutions",
                      id, MAX_SOLUTION_NUM);
        return; // stays between solutions: its buttons are skipped
    }
    // The previous solution's count is written before m_index moves to the new row.
    closeSolution();
    m_index = next;
    m_haveSolution = true;
    // Every entry of the row gets the id, even columns no button fills; the other fields keep what
    // the table held before, since GetXMLInfo does not clear it.
    for (SOLUTIONINFO &e : g_stSolutionInfo[m_index])
        e.solutionID = id;
    m_buttonCount = 0;
    m_buttonId = -1;
    m_state = State::InSolution;
}

void SolutionReader::closeSolution()
{
    if (!m_haveSolution)
        return;
    // Only entries 0..count-1 receive the count, whatever the buttons' ids were: buttons 3 and 7
    // give count 2 in entries 0 and 1.
    const int count = std::min(m_buttonCount, MAX_SOLUTION_BUTTON_NUM);
    for (int i = 0; i < count; ++i)
        g_stSolutionInfo[m_index][i].buttonCount = count;
}

void SolutionReader::button(const QByteArray &text)
{
    if (!(text.contains("ID") && text.contains('=') && text.contains("TYPE")))
        return; // not a complete button line: not counted
    QByteArray word;
    // The type is the first quoted text at or after the word TYPE; a line without it is skipped
    // and not counted.
    if (!QuotedAfter(text, text.indexOf("TYPE"), &word))
        return;
    const int id = QuotedIdAfterEquals(text);
    // An id such as "-3" or "150" lies outside the row. The line is logged and not counted, and
    // the state stays InSolution, so no FUNCTION line is awaited.
    if (id < 0 || id >= MAX_SOLUTION_BUTTON_NUM) {
        WriteDebugLog(LOG_GUI, "GetXMLInfo", LOG_LEVEL_NOTICE,
                      "button ID(%d) of solution ID(%d) ignored, ids run 0..%d", id,
                      g_stSolutionInfo[m_index][0].solutionID, MAX_SOLUTION_BUTTON_NUM - 1);
        m_buttonId = -1;
        return;
    }
    const int type = ButtonType(word);
    ++m_buttonCount;
    m_buttonId = id;
    g_stSolutionInfo[m_index][id].buttonType = type;
    // Only these two types wait for a FUNCTION line; an app-only or other button leaves
    // functionCode as it was.
    if (type == BUTTON_SERVERONLY || type == BUTTON_COMPOUND)
        m_state = State::ExpectFunction;
}

bool SolutionReader::function(const QByteArray &text)
{
    QByteArray keyword;
    if (!QuotedAfter(text, text.indexOf("CONTENT"), &keyword))
        return false;
    // An unknown keyword gives -1 and writes nothing, but the line still counts as the function
    // line and ends the wait.
    const int code = SolutionFunctionCode(keyword.constData());
    if (code >= 0 && m_buttonId >= 0)
        g_stSolutionInfo[m_index][m_buttonId].functionCode = code;
    return true;
}

} // namespace

int SolutionFunctionCode(const char *keyword)
{
    if (keyword == nullptr)
        return -1;
    for (const auto &f : kFunctions) {
        if (strcmp(f.keyword, keyword) == 0)
            return f.code;
    }
    return -1;
}

int GetXMLInfo(const char *filePath)
{
    if (filePath == nullptr) {
        WriteDebugLog(LOG_GUI, __func__, LOG_LEVEL_ERROR, "szXmlFilePath == NULL");
        return -1;
    }
    QByteArray content;
    // The file is read whole first, and the QBuffer in Text mode turns "\r\n" into "\n", so lines
    // end the same way.
    const bool read = ReadDataFile(FromLocal8(filePath), &content);
    QBuffer file(&content);
    if (!read || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        WriteDebugLog(LOG_GUI, __func__, LOG_LEVEL_ERROR, "open File:%s error", filePath);
        return 100;
    }
    SolutionReader reader;
    char buffer[kLineChars + 1];
    while (!file.atEnd()) {
        const qint64 n = file.readLine(buffer, sizeof buffer);
        if (n <= 0)
            break;
        // Upper-casing here lets every tag test and keyword match work in any letter case.
        reader.line(QByteArray(buffer, static_cast<int>(n)).toUpper());
    }
    return reader.finish();
}

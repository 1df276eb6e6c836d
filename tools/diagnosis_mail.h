// The diagnosis mail: one message with the log package attached, sent over
// SMTP from inside the program.
#pragma once

#include <QString>
#include <string>

struct DiagnosisMail {
    std::string server;   // host or host:port; smtp:// or smtps:// may lead
    std::string from;     // sender address, also the login
    std::string to;       // recipient
    std::string password; // never logged, never on a command line
    QString subject;
    QString body;
    std::string attachment; // path; a missing file is left out
};

// The mail library could not be loaded (missing, or lacking a call the mail
// makes); the log says why.
constexpr int kMailLibraryMissing = -3;

// Sends the mail. 0 sent; otherwise a code whose text MailResultText gives
// (-2 the server did not answer in time).
int SendDiagnosisMail(const DiagnosisMail &mail);

// Tests: the file name the mail library is loaded by; nullptr for the
// installed one.
void SetMailLibraryForTest(const char *name);

// The status text of a result code; empty for an unknown code.
QString MailResultText(int code);

#pragma once

#include <QString>

#include <functional>

// The yes/no question asked before running copies of the product are closed:
// receives the text and the caption, returns true for Yes.
using RunningProcessQuestion = std::function<bool(const QString &text, const QString &caption)>;

// Replaces the question killRunningProcess(name) asks, e.g. to answer it in
// tests; an empty function restores the platform's message box.
void setRunningProcessQuestion(RunningProcessQuestion question);

// Makes sure no process whose executable file name equals `name` (exactly,
// case-sensitively) keeps running. When copies run, asks once whether to close
// them; Yes terminates every copy and returns true, No terminates nothing and
// returns false. Returns true when no copy runs, false when the process list
// cannot be taken.
bool killRunningProcess(const QString &name);
bool killRunningProcess(const QString &name, const RunningProcessQuestion &ask);

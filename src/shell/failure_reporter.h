#pragma once
// Tells the listener of a failed request and ends the program.

#include "failure.h"

class FailureReporter {
public:
    virtual ~FailureReporter() = default;
    virtual void report(const Failure &failure) = 0;
};

// A message box with the error number and text; once it is closed the program ends with
// exit status 1.
class MessageBoxReporter final : public FailureReporter {
public:
    void report(const Failure &failure) override;
};

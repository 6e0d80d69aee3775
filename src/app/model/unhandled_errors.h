// Errors that would otherwise leave the event loop: each is logged with where it came from and
// handed to the one reporter the application sets, which shows it to the user.
#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>

namespace tavrin {

// `origin` names where the error was caught; `message` is the text to show.
using UnhandledErrorReporter = std::function<void(const QString &origin, const QString &message)>;

// Replaces the reporter; an empty one only logs.
void setUnhandledErrorReporter(UnhandledErrorReporter reporter);

// Logs `error` with its origin and reports it. Never throws.
void reportUnhandledError(const QString &origin, std::exception_ptr error);

// The sentence a user sees for an error nothing else handled.
QString unhandledErrorMessage(std::exception_ptr error);

// Runs `task` on to its end without a waiter; what it throws is reported with `origin`, except
// OwnerGone (its owner went while it waited).
void runDetached(QCoro::Task<void> task, QString origin);

} // namespace tavrin

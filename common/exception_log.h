#pragma once
// The exception log: "Exception logs.txt" in the user folder's ".logs", rotating at 5,242,880 bytes.
#include <exception>
#include <source_location>

#include <QString>

namespace kv {

inline constexpr qint64 kLogMaxBytes = 5242880;

QString exceptionLogPath();

// Appends one entry for the failure being handled; never fails its caller. handler: the name of
// the handler that failed, where "where" is the place it was connected from.
void genLogforException(std::exception_ptr failure = std::current_exception(),
                        std::source_location where = std::source_location::current(), const QString& handler = {});
// Same, with a failure described in words (for errors that are not exceptions).
void genLogforException(const QString& kind, const QString& message,
                        std::source_location where = std::source_location::current());
// The image tool's form: prints "Error" on standard output and nothing else.
void genLogforException_bypass(std::exception_ptr failure = std::current_exception());

// "TypeName: message" of a failure, as a log entry shows it.
QString describeFailure(std::exception_ptr failure);
// The failure's own message, empty when it carries none.
QString failureMessage(std::exception_ptr failure);

}  // namespace kv

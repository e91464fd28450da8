#pragma once
// Helpers for driving widgets in tests.
#include <chrono>
#include <functional>
#include <source_location>

#include <QString>
#include <QStringList>

class QComboBox;
class QFileDialog;
class QStatusBar;
class QWidget;

namespace kvtest {

// Runs the event loop until cond() holds or the timeout passes; returns cond().
bool waitUntil(const std::function<bool()>& cond, int timeoutMs = 30000);

// The modal window waiting for an answer, if any.
QWidget* currentModal();

// Arms a handler for the next modal box: within the timeout, the first active modal widget is
// handed to answer (which should close it, e.g. by clicking a button). The test fails, at the
// caller's line, when no modal window comes within the timeout or before the test ends.
void answerNextModal(std::function<void(QWidget*)> answer, int timeoutMs = 30000,
                     std::source_location where = std::source_location::current());

// Closes the next QMessageBox by the button with the given text (or the default when empty);
// stores its text in *seen when given. The test fails when the next modal window is no message
// box (which is then closed) or has no such button, and as above when none comes.
void answerNextMessageBox(const QString& buttonText = {}, QString* seen = nullptr, int timeoutMs = 30000,
                          std::source_location where = std::source_location::current());

// Chooses the entry with that text in a combo box, as a user picks it from the list. The test
// fails, at the caller's line, when the box has no such entry (and the box is left as it was).
void chooseEntry(QComboBox* box, const QString& text, std::source_location where = std::source_location::current());

// Fails the running test once for each armed answer no window has taken, and drops them, so none
// answers a window of a later test. Called when each test ends.
void dropUnansweredModals();

// Picks files in an open file dialog as a user types them: the names (of files in `folder`, or
// whole paths when `folder` is empty) go into its name field, then the dialog is accepted.
// QFileDialog::selectFile leaves the field alone once it has the focus, which a dialog under
// load may already have given it. A dialog without the field fails the test and is cancelled.
void chooseInDialog(QFileDialog* dlg, const QStringList& names, const QString& folder = {});

// The status bar's current message.
QString lastStatus(QStatusBar* bar);

}  // namespace kvtest

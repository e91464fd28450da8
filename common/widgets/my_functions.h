#pragma once
// The shared utilities of every window: notes, message boxes and window raising here, with the
// resource and user folders (common/paths.h) and the exception log (common/exception_log.h).
#include <optional>

#include <QList>
#include <QPoint>
#include <QString>

#include "common/errors.h"
#include "common/exception_log.h"
#include "common/paths.h"

class QStatusBar;
class QWidget;

namespace kv {

// A status note (needPop false, duration in ms cut to whole ms, 0 keeps it) or a pop-up note over
// widgetToShowOn (duration in seconds; the caller waits it out while events go on).
void showPopInfo(bool needPop, QStatusBar* statBar, const QString& labelToShow, QWidget* widgetToShowOn = nullptr,
                 std::optional<double> durationToShow = std::nullopt, const QString& color = QStringLiteral("green"),
                 bool needRaised = false, const QList<QWidget*>& buttonsToDisable = {});

// The top-left corner of a pop-up note over a widget (half its width right, a quarter of its height down).
QPoint popInfoPlace(const QWidget* widgetToShowOn);

void showMessageBox(const QString& messageToShow, const QString& messageType = QStringLiteral("Warning!"),
                    bool needLogo = false, const QString& logoPath = {});

void windowRaiser(QWidget* windowToRaise);

}  // namespace kv

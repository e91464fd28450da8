#include "common/widgets/guarded_connect.h"

#include <algorithm>
#include <optional>

#include <QDeadlineTimer>
#include <QHash>
#include <QStatusBar>
#include <QTimer>

#include "common/exception_log.h"
#include "common/widgets/guarded_slot.h"
#include "common/widgets/my_functions.h"

namespace kv {

namespace {

// The time left to the bar's message when it was shown for a time: the bar keeps a timer of its own
// for it, and none for a message that stays.
std::optional<int> timeLeft(const QStatusBar* bar) {
  const auto* timer = bar->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
  if (timer && timer->isActive()) return timer->remainingTime();
  return std::nullopt;
}

}  // namespace

// Where failures are told and whether runs are held: shared with the registries sharing failures.
struct connectionRegistry::Telling {
  QPointer<QStatusBar> bar;
  // The red note each handler's last failure showed, by handler name, with its place in the count,
  // and the message (with its colours) that the note covered.
  struct Told {
    QString note;
    unsigned long long serial = 0;
    QString covered, coveredStyle;
    std::optional<QDeadlineTimer> coveredUntil;  // a message shown for a time ends then
  };
  QHash<QString, Told> failureNotes;
  unsigned long long failures = 0;
  int holds = 0;
  bool plainFailures = false;
  // The guarded runs on the way, and the widget whose signal started the outermost (none: code).
  int running = 0;
  QPointer<const QObject> origin;
};

struct connectionRegistry::State {
  std::shared_ptr<Telling> telling = std::make_shared<Telling>();
  QHash<const QObject*, QString> owners;
  std::vector<wiredConnection> connections;
};

connectionRegistry::connectionRegistry() : state_(std::make_shared<State>()) {}

connectionRegistry connectionRegistry::sharingFailures() const {
  connectionRegistry other;
  other.state_->telling = state_->telling;
  return other;
}

void connectionRegistry::setStatusBar(QStatusBar* bar) const { state_->telling->bar = bar; }

void connectionRegistry::setPlainFailures() const { state_->telling->plainFailures = true; }

void connectionRegistry::nameOwner(const QObject* owner, const QString& name) const { state_->owners.insert(owner, name); }

QString connectionRegistry::nameOf(const QObject* object) const {
  if (!object) return QStringLiteral("<none>");
  const auto& owners = state_->owners;
  // An object without a name (a list's item model) goes by the widget that holds it.
  const QObject* named = object;
  while (named->objectName().isEmpty() && !owners.contains(named) && named->parent()) named = named->parent();
  if (owners.contains(named)) {
    const QString& own = owners[named];
    return own.isEmpty() ? named->objectName() : own;
  }
  for (const QObject* o = named->parent(); o; o = o->parent()) {
    const auto it = owners.constFind(o);
    if (it == owners.constEnd()) continue;
    return it->isEmpty() ? named->objectName() : *it + QLatin1Char('.') + named->objectName();
  }
  return named->objectName();
}

void connectionRegistry::record(wiredConnection connection) const { state_->connections.push_back(std::move(connection)); }

const std::vector<wiredConnection>& connectionRegistry::connections() const { return state_->connections; }

std::shared_ptr<void> connectionRegistry::holdRuns() const {
  ++state_->telling->holds;
  return std::shared_ptr<void>(nullptr, [telling = state_->telling](void*) { --telling->holds; });
}

bool connectionRegistry::runsHeld() const { return state_->telling->holds > 0; }

connectionRegistry::Running::Running(const connectionRegistry& registry, const QObject* origin) noexcept
    : telling_(registry.state_->telling) {
  if (telling_->running++ == 0) telling_->origin = origin;
}

connectionRegistry::Running::~Running() {
  if (--telling_->running == 0) telling_->origin = nullptr;
}

bool connectionRegistry::tellsNote(const handlerName& handler) const noexcept {
  if (!handler.page) return true;
  const Telling& telling = *state_->telling;
  // Called with no run around it, nothing but the page's own call started it.
  if (telling.running <= 1) return true;
  for (const QObject* o = telling.origin.data(); o; o = o->parent())
    if (o == handler.page) return true;
  return false;
}

void connectionRegistry::fail(std::exception_ptr failure, const handlerName& handler) const noexcept {
  if (state_->telling->plainFailures) return genLogforException_bypass(failure);
  if (!tellsNote(handler)) return reportFailure(failure, handler.where, handler.name, {});
  reportFailure(failure, handler.where, handler.name, [&] {
    QString reason = failureMessage(failure);
    if (reason.isEmpty()) reason = describeFailure(failure);
    const QString note = handler.note.isEmpty()          ? reason
                         : handler.note.contains(QLatin1String("%1")) ? handler.note.arg(reason)
                                                                      : handler.note;
    Telling& telling = *state_->telling;
    Telling::Told told{note};
    if (telling.bar) {
      told.covered = telling.bar->currentMessage();
      told.coveredStyle = telling.bar->styleSheet();
      if (const std::optional<int> left = timeLeft(telling.bar)) told.coveredUntil = QDeadlineTimer(*left);
      // Over the handler's own last note: what that one covered is still what lies beneath.
      const auto own = telling.failureNotes.constFind(handler.name);
      if (own != telling.failureNotes.constEnd() && own->note == told.covered)
        told = {note, 0, own->covered, own->coveredStyle, own->coveredUntil};
    }
    showPopInfo(false, telling.bar, note, nullptr, 0.5, QStringLiteral("red"));
    if (telling.bar) {
      told.serial = telling.failures++;
      telling.failureNotes.insert(handler.name, told);
    }
  });
}

unsigned long long connectionRegistry::failuresTold() const noexcept { return state_->telling->failures; }

void connectionRegistry::succeeded(const handlerName& handler, unsigned long long failedBefore) const noexcept {
  Telling& telling = *state_->telling;
  if (telling.failureNotes.isEmpty()) return;
  const auto it = telling.failureNotes.constFind(handler.name);
  if (it == telling.failureNotes.constEnd() || it->serial >= failedBefore) return;
  const Telling::Told done = *it;
  telling.failureNotes.erase(it);
  QStatusBar* bar = telling.bar;
  if (!bar) return;
  if (bar->currentMessage() == done.note) {
    bar->setStyleSheet(done.coveredStyle);
    if (!done.coveredUntil) bar->showMessage(done.covered);
    else if (done.coveredUntil->hasExpired()) bar->clearMessage();
    else bar->showMessage(done.covered, int(std::max<qint64>(1, done.coveredUntil->remainingTime())));
    return;
  }
  // Covered by another handler's note meanwhile: that one goes back to what this one covered.
  for (Telling::Told& other : telling.failureNotes)
    if (other.covered == done.note) {
      other.covered = done.covered;
      other.coveredStyle = done.coveredStyle;
      other.coveredUntil = done.coveredUntil;
    }
}

}  // namespace kv

#pragma once
// The one guarded connection of a widget's signal to a handler. The connect is compile-checked;
// no exception leaves the slot: a failure goes to the exception log with the place the connection
// was made, and a red status note names the reason. Every connection is recorded in the
// workspace's connectionRegistry, which a test compares with the wiring tables.
//
//   guardedConnect(wiring, plotDec->submitButton, &QPushButton::clicked, this, "decSubmitButton",
//                  &decorateArea::decSubmitButton);
//   guardedConnect(wiring, plotDec->cpmainbtn, &QPushButton::clicked, this, "copyfigDec",
//                  &decorateArea::copyfigDec, plotDec->mainfigcanvas, QStringLiteral("svg"));
//   guardedConnect(wiring, refreshButton, &QPushButton::clicked, this,
//                  {"refreshBtnDec", "Data not loaded: %1"}, &decorateArea::refreshBtnDec);
//
// Without fixed arguments the handler takes the leading values of the signal that it accepts (a
// click's checked flag, a box's state, a text). With fixed arguments it takes exactly those; the
// tags signalValue, senderChecked and senderState stand for values known only when the signal
// comes, lazyArg for an object looked up then.
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QStatusBar;

namespace kv {

// One connection as it was made.
struct wiredConnection {
  QString widget;    // "owner.objectName"; the workspace's own widgets without an owner
  QString signal;    // the signal's name
  QString handler;   // the handler's name
  QStringList args;  // fixed arguments: objects by name, texts in quotes, "<value>" the signal's
                     // first value, "<checked>" and "<state>" the sender's check state
  QString where;     // file and line of the connect call
};

// A handler's name, the red note for its failures and where it is connected from (the place is
// taken where the name is given, so a connect call passes its own line without writing it).
struct handlerName {
  handlerName(const char* name, std::source_location where = std::source_location::current())
      : name(QString::fromLatin1(name)), where(where) {}
  // note: the red note's text; "%1" in it is replaced by the reason.
  handlerName(const char* name, const char* note, std::source_location where = std::source_location::current())
      : name(QString::fromLatin1(name)), note(QString::fromUtf8(note)), where(where) {}
  handlerName(QString name, std::source_location where = std::source_location::current())
      : name(std::move(name)), where(where) {}
  QString name;
  QString note;
  std::source_location where;
};

// The connections of one workspace and where their failures are told. A cheap handle: copies
// share one registry, and connections keep it alive as long as they exist.
class connectionRegistry {
 public:
  connectionRegistry();

  // The status bar that shows the red notes (the project window's); none: only the log entry.
  void setStatusBar(QStatusBar* bar) const;
  // Widgets below owner are named "name.objectName"; the owner itself is named "name". An owner
  // named "" is the workspace, whose widgets go by their object name alone.
  void nameOwner(const QObject* owner, const QString& name) const;
  QString nameOf(const QObject* object) const;

  void record(wiredConnection connection) const;
  const std::vector<wiredConnection>& connections() const;

  // The one failure path: the log entry with the handler's place, then the red note naming the reason.
  void fail(std::exception_ptr failure, const handlerName& handler) const noexcept;
  // While a returned hold lives, the runs that widget changes would start (a plot, a page's run)
  // are held: they ask runsHeld() and do nothing. A tab state record sets its widgets one by one,
  // and such runs would start part-way through it, with notes of their own.
  [[nodiscard]] std::shared_ptr<void> holdRuns() const;
  bool runsHeld() const;

  // A handler run by code, not by a signal (a window laying out a page), with the same failure path;
  // every guarded connection runs its handler through it.
  template <class F>
  void run(const handlerName& handler, F&& body) const noexcept {
    try {
      std::forward<F>(body)();
    } catch (...) {  // the guarded wrapper: no failure leaves a handler
      fail(std::current_exception(), handler);
    }
  }

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Argument tags, resolved when the signal comes.
struct signalValueTag {};
struct senderCheckedTag {};
struct senderStateTag {};
inline constexpr signalValueTag signalValue{};      // the signal's first value
inline constexpr senderCheckedTag senderChecked{};  // the sending button's check flag
inline constexpr senderStateTag senderState{};      // the same as a check box state: 0 off, 2 on

// An object found when the signal comes (one that is made later or made anew), recorded by name.
template <class Get>
struct lazyArg {
  QString name;
  Get get;
};
template <class Get>
lazyArg(const char*, Get) -> lazyArg<Get>;
template <class Get>
lazyArg(QString, Get) -> lazyArg<Get>;

namespace wiringDetail {

template <class Signal>
struct signalTraits;
template <class C, class R, class... A>
struct signalTraits<R (C::*)(A...)> {
  using args = std::tuple<A...>;
};

template <class F, class Tuple, class Seq>
struct takesPrefix;
template <class F, class Tuple, std::size_t... I>
struct takesPrefix<F, Tuple, std::index_sequence<I...>> : std::is_invocable<F&, std::tuple_element_t<I, Tuple>...> {};

// How many leading signal values the handler takes (the most it can).
template <class F, class Tuple, std::size_t N = std::tuple_size_v<Tuple>>
constexpr std::size_t leadingTaken() {
  if constexpr (takesPrefix<F, Tuple, std::make_index_sequence<N>>::value) return N;
  else if constexpr (N == 0) return static_cast<std::size_t>(-1);
  else return leadingTaken<F, Tuple, N - 1>();
}

template <class T>
struct isLazy : std::false_type {};
template <class G>
struct isLazy<lazyArg<G>> : std::true_type {};

template <class T>
QString argText(const connectionRegistry& registry, const T& value) {
  using V = std::decay_t<T>;
  if constexpr (std::is_same_v<V, signalValueTag>) return QStringLiteral("<value>");
  else if constexpr (std::is_same_v<V, senderCheckedTag>) return QStringLiteral("<checked>");
  else if constexpr (std::is_same_v<V, senderStateTag>) return QStringLiteral("<state>");
  else if constexpr (isLazy<V>::value) return value.name;
  else if constexpr (std::is_convertible_v<V, const QObject*>) return registry.nameOf(value);
  else if constexpr (std::is_convertible_v<V, QString>) return QLatin1Char('"') + QString(value) + QLatin1Char('"');
  else if constexpr (std::is_integral_v<V>) return QString::fromStdString(std::to_string(value));
  else static_assert(!sizeof(V), "a fixed argument the wiring cannot name");
}

template <class T, class First>
decltype(auto) resolve(const T& value, const QObject* sender, const First& first) {
  using V = std::decay_t<T>;
  if constexpr (std::is_same_v<V, signalValueTag>) {
    return first;
  } else if constexpr (std::is_same_v<V, senderCheckedTag> || std::is_same_v<V, senderStateTag>) {
    const auto* button = qobject_cast<const QAbstractButton*>(sender);
    const bool on = button && button->isChecked();
    if constexpr (std::is_same_v<V, senderCheckedTag>) return on;
    else return on ? 2 : 0;
  } else if constexpr (isLazy<V>::value) {
    return value.get();
  } else {
    return (value);
  }
}

// The handler as a callable: a member function of the context object, or the callable itself.
template <class Context, class Handler>
auto callable(Context* context, Handler handler) {
  if constexpr (std::is_member_function_pointer_v<Handler>) {
    return [context, handler](auto&&... a) -> decltype((context->*handler)(std::forward<decltype(a)>(a)...)) {
      return (context->*handler)(std::forward<decltype(a)>(a)...);
    };
  } else {
    return handler;
  }
}

template <class Tuple, std::size_t... I, class Body>
auto slotTaking(std::index_sequence<I...>, Body body) {
  return [body = std::move(body)](std::tuple_element_t<I, Tuple>... values) mutable { body(values...); };
}

template <class... T>
constexpr bool usesSignalValue = (std::is_same_v<std::decay_t<T>, signalValueTag> || ...);

}  // namespace wiringDetail

// Connects sender's signal to the handler (a member function of context, or a callable) through
// the one failure path, and records the connection. The connection ends with sender or context.
template <class Sender, class Signal, class Context, class Handler, class... Fixed>
QMetaObject::Connection guardedConnect(const connectionRegistry& registry, Sender* sender, Signal signal,
                                       Context* context, const handlerName& handler, Handler&& fn,
                                       Fixed&&... fixed) {
  using namespace wiringDetail;
  using Args = typename signalTraits<Signal>::args;
  auto call = callable(context, std::forward<Handler>(fn));
  using Call = decltype(call);

  wiredConnection record;
  record.widget = registry.nameOf(sender);
  record.signal = QString::fromLatin1(QMetaMethod::fromSignal(signal).name());
  record.handler = handler.name;
  if constexpr (sizeof...(Fixed) > 0) (record.args << ... << argText(registry, fixed));
  record.where = QString::fromLatin1(handler.where.file_name()) + QLatin1Char(':') +
                 QString::fromStdString(std::to_string(handler.where.line()));
  registry.record(std::move(record));

  QMetaObject::Connection made;
  if constexpr (sizeof...(Fixed) == 0) {
    constexpr std::size_t n = leadingTaken<Call, Args>();
    static_assert(n != static_cast<std::size_t>(-1), "the handler takes none of the signal's values");
    made = QObject::connect(sender, signal, context,
                            slotTaking<Args>(std::make_index_sequence<n>{}, [registry, handler, call](auto&&... v) mutable {
                              registry.run(handler, [&] { call(v...); });
                            }));
  } else {
    constexpr std::size_t n = usesSignalValue<Fixed...> ? 1 : 0;
    const QObject* from = sender;
    made = QObject::connect(
        sender, signal, context,
        slotTaking<Args>(std::make_index_sequence<n>{},
                         [registry, handler, call, from, values = std::make_tuple(std::decay_t<Fixed>(fixed)...)](
                             auto&&... v) mutable {
                           registry.run(handler, [&] {
                             const std::tuple<std::decay_t<decltype(v)>...> signalValues{v...};
                             std::apply(
                                 [&](const auto&... each) {
                                   if constexpr (sizeof...(v) == 0) call(resolve(each, from, 0)...);
                                   else call(resolve(each, from, std::get<0>(signalValues))...);
                                 },
                                 values);
                           });
                         }));
  }
  return made;
}

}  // namespace kv

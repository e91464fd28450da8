#pragma once
// The one guarded connection of a widget's signal to a handler (this is its description; the
// README points here). The connect is compile-checked; no exception leaves the slot: a failure
// goes to the exception log with the place the connection was made, and a red status note names
// the reason. Every connection is recorded in a connectionRegistry (the workspace's, or a window's
// own), which a test compares with its wiring table.
//
//   KV_CONNECT(wiring, plotDec->submitButton, &QPushButton::clicked, this, &decorateArea::decSubmitButton);
//   KV_CONNECT(wiring, plotDec->cpmainbtn, &QPushButton::clicked, this, &decorateArea::copyfigDec,
//              plotDec->mainfigcanvas, QStringLiteral("svg"));
//   KV_CONNECT_NOTED(wiring, refreshButton, &QPushButton::clicked, this, "Data not loaded: %1",
//                    &decorateArea::refreshBtnDec);
//   KV_CONNECT_NOTED(wiring, p->fftSubmitBtn, clicked, this, onPage("FFT failed: %1", p),
//                    &fftArea::fftSubmitButtonPushed);   // told only for runs started on the page
//   KV_CONNECT(wiring, loadDefShortcut, &QShortcut::activated, this, needs.loadDefBtn);
//
// The signal's and the handler's names are recorded as the call spells them (the last name of
// each expression), so the record cannot name another handler than the one connected. A callable
// written in place has no name to spell: it becomes a member, or an entry of a struct of
// std::function (the needs an area is given), named by that entry.
//
// Without fixed arguments the handler takes the leading values of the signal that it accepts (a
// click's checked flag, a box's state, a text). With fixed arguments it takes exactly those; the
// tags signalValue, senderChecked, senderState and senderItself stand for values known only when
// the signal comes, lazyArg for an object looked up then.
//
// A member of a class the context is not (another widget's own setter) is called on the object
// given first among the fixed arguments, so the record names that object:
//
//   KV_CONNECT(wiring, multD, &QAction::toggled, this, &QCheckBox::setChecked, multdaddcb, signalValue);
//
// recorded as "multD toggled setChecked multdaddcb,<value>". A member of one of the context's own
// classes (QWidget::setEnabled, with a window as the context) is called on the context. To call
// it on another object, name it as a member of that object's class:
//
//   KV_CONNECT(wiring, showDerESF, &QCheckBox::toggled, this,
//              static_cast<void (QCheckBox::*)(bool)>(&QCheckBox::setEnabled), smoothCb, signalValue);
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
#include <QObject>
#include <QPointer>
#include <QString>
#include <QList>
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
  // The page whose run this is (the Fit and FFT runs, the live slider update), or none. A page's
  // run tells its failure in the red note only when the user started it on that page: when the
  // outermost guarded run came from a signal of the page's own widgets. Run as a step of another
  // action (a re-plot, the data chooser, a restored tab, the other page's run) it is logged only.
  const QObject* page = nullptr;
};

// The red note of a page's run, and the page (handlerName::page): KV_CONNECT_NOTED(..., onPage(note, page), ...).
struct pageNote {
  const char* note;
  const QObject* page;
};
inline pageNote onPage(const char* note, const QObject* page) { return {note, page}; }

// The connections of one workspace and where their failures are told. A cheap handle: copies
// share one registry, and connections keep it alive as long as they exist.
class connectionRegistry {
 public:
  connectionRegistry();
  // A registry of its own connections that tells failures and holds runs as this one does (a
  // widget's inner wiring, which the workspace's record leaves out).
  connectionRegistry sharingFailures() const;

  // The status bar that shows the red notes (the project window's); none: only the log entry.
  void setStatusBar(QStatusBar* bar) const;
  // The image tool's form: a failure prints "Error" on standard output, no log entry, no note.
  void setPlainFailures() const;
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

  // A handler run by code, not by a signal (a window laying out a page), with the same failure path.
  // A run that succeeds takes down the red note that the handler's last failure left, while the
  // status bar still shows it, and the bar shows again what that note covered: a success has no
  // note of its own, so the bar reads as if the failure had told none.
  template <class F>
  void run(const handlerName& handler, F&& body) const noexcept {
    runFrom(nullptr, handler, std::forward<F>(body));
  }
  // The same for a run that a signal of origin starts: every guarded connection runs its handler
  // through it, so the outermost run knows which widget started it.
  template <class F>
  void runFrom(const QObject* origin, const handlerName& handler, F&& body) const noexcept {
    const unsigned long long failedBefore = failuresTold();
    const Running running(*this, origin);
    try {
      std::forward<F>(body)();
    } catch (...) {  // the guarded wrapper: no failure leaves a handler
      fail(std::current_exception(), handler);
      return;
    }
    succeeded(handler, failedBefore);
  }

 private:
  struct Telling;
  struct State;
  // One guarded run on the way: the outermost one keeps the widget whose signal started it.
  class Running {
   public:
    Running(const connectionRegistry& registry, const QObject* origin) noexcept;
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

   private:
    std::shared_ptr<Telling> telling_;
  };
  // Whether a failure of this handler is told in a note (a page's run: only when started on the page).
  bool tellsNote(const handlerName& handler) const noexcept;
  // The failures told so far; a failure told inside a run (by a nested run of the same handler)
  // is that run's own, not one before it.
  unsigned long long failuresTold() const noexcept;
  void succeeded(const handlerName& handler, unsigned long long failedBefore) const noexcept;
  std::shared_ptr<State> state_;
};

// Argument tags, resolved when the signal comes.
struct signalValueTag {};
struct senderCheckedTag {};
struct senderStateTag {};
struct senderItselfTag {};
inline constexpr signalValueTag signalValue{};      // the signal's first value
inline constexpr senderCheckedTag senderChecked{};  // the sending button's check flag
inline constexpr senderStateTag senderState{};      // the same as a check box state: 0 off, 2 on
inline constexpr senderItselfTag senderItself{};    // the sender, which the record names already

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

constexpr bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Where the last name of an expression's spelling begins and ends ("&A::name", "needs.name",
// "static_cast<...>(&A::name)"); both 0 when it ends in no name.
struct nameSpan {
  std::size_t begin = 0, end = 0;
};
constexpr nameSpan lastName(const char* text) {
  std::size_t n = 0;
  while (text[n]) ++n;
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == ')')) --n;
  std::size_t b = n;
  while (b > 0 && isNameChar(text[b - 1])) --b;
  if (b == n || (text[b] >= '0' && text[b] <= '9')) return {};
  return {b, n};
}

}  // namespace wiringDetail

// The spelling of a signal or handler expression in a connect call, checked when compiling: it
// must end in a name and hold no callable written in place or text.
struct spelledName {
  consteval spelledName(const char* text) : text(text) {
    for (const char* c = text; *c; ++c)
      if (*c == '[' || *c == '{' || *c == '"')
        throw "a callable written in place has no name: make it a member or a needs entry and connect that";
    if (wiringDetail::lastName(text).end == 0) throw "the expression ends in no name";
  }
  QString name() const {
    const wiringDetail::nameSpan s = wiringDetail::lastName(text);
    return QString::fromLatin1(text + s.begin, static_cast<qsizetype>(s.end - s.begin));
  }
  const char* text;
};

// A connection's names as KV_CONNECT spells them from its own expressions.
struct spelledConnection {
  spelledConnection(spelledName signal, spelledName handler,
                    std::source_location where = std::source_location::current())
      : signal(signal.name()), handler(handler.name(), where) {}
  spelledConnection(spelledName signal, spelledName handler, const char* note,
                    std::source_location where = std::source_location::current())
      : signal(signal.name()), handler(handler.name(), where) {
    this->handler.note = QString::fromUtf8(note);
  }
  spelledConnection(spelledName signal, spelledName handler, pageNote note,
                    std::source_location where = std::source_location::current())
      : spelledConnection(signal, handler, note.note, where) {
    this->handler.page = note.page;
  }
  QString signal;
  handlerName handler;
};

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
struct isObjectList : std::false_type {};
template <class T>
struct isObjectList<QList<T*>> : std::is_convertible<T*, const QObject*> {};

// A fixed argument as the record names it: objects by name (a list of them one by one).
template <class T>
QStringList argText(const connectionRegistry& registry, const T& value) {
  using V = std::decay_t<T>;
  if constexpr (std::is_same_v<V, signalValueTag>) return {QStringLiteral("<value>")};
  else if constexpr (std::is_same_v<V, senderCheckedTag>) return {QStringLiteral("<checked>")};
  else if constexpr (std::is_same_v<V, senderStateTag>) return {QStringLiteral("<state>")};
  else if constexpr (std::is_same_v<V, senderItselfTag>) return {};
  else if constexpr (isLazy<V>::value) return {value.name};
  else if constexpr (isObjectList<V>::value) {
    QStringList names;
    for (const auto* o : value) names << registry.nameOf(o);
    return names;
  } else if constexpr (std::is_convertible_v<V, const QObject*>) return {registry.nameOf(value)};
  else if constexpr (std::is_convertible_v<V, QString>)
    return {QLatin1Char('"') + QString(value) + QLatin1Char('"')};
  else if constexpr (std::is_integral_v<V>) return {QString::fromStdString(std::to_string(value))};
  else if constexpr (std::is_enum_v<V>) return {QString::number(static_cast<long long>(value))};
  else static_assert(!sizeof(V), "a fixed argument the wiring cannot name");
}

template <class T, class Sender, class First>
decltype(auto) resolve(const T& value, Sender* sender, const First& first) {
  using V = std::decay_t<T>;
  if constexpr (std::is_same_v<V, signalValueTag>) {
    return first;
  } else if constexpr (std::is_same_v<V, senderCheckedTag> || std::is_same_v<V, senderStateTag>) {
    const auto* button = qobject_cast<const QAbstractButton*>(sender);
    const bool on = button && button->isChecked();
    if constexpr (std::is_same_v<V, senderCheckedTag>) return on;
    else return on ? 2 : 0;
  } else if constexpr (std::is_same_v<V, senderItselfTag>) {
    return sender;
  } else if constexpr (isLazy<V>::value) {
    return value.get();
  } else {
    return (value);
  }
}

template <class Member>
struct memberClass;
template <class T, class C>
struct memberClass<T C::*> {
  using type = C;
};

// Whether the handler is a member of a class the context is not (a widget's own setter).
template <class Context, class Handler>
constexpr bool memberOfAnother() {
  if constexpr (std::is_member_function_pointer_v<Handler>)
    return !std::is_base_of_v<typename memberClass<Handler>::type, Context>;
  else
    return false;
}

// Whether the handler is a member of one of the context's own classes, with an object of that
// class given first among the fixed arguments: meant for that object, it would be called on the
// context.
template <class Context, class Handler, class... Fixed>
constexpr bool memberOfContextGivenAnObject() {
  if constexpr (!std::is_member_function_pointer_v<Handler> || memberOfAnother<Context, Handler>() ||
                sizeof...(Fixed) == 0) {
    return false;
  } else {
    using First = std::decay_t<std::tuple_element_t<0, std::tuple<Fixed...>>>;
    return std::is_pointer_v<First> && std::is_convertible_v<First, typename memberClass<Handler>::type*>;
  }
}

// The handler as a callable: a member function of the context object, a member of the object
// given first among the fixed arguments, or the callable itself.
template <class Context, class Handler>
auto callable(Context* context, Handler handler) {
  if constexpr (memberOfAnother<Context, Handler>()) {
    return [handler](auto* object, auto&&... a) -> decltype((object->*handler)(std::forward<decltype(a)>(a)...)) {
      return (object->*handler)(std::forward<decltype(a)>(a)...);
    };
  } else if constexpr (std::is_member_function_pointer_v<Handler>) {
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

// The signal's first value as the fixed arguments' tags see it (0 when none takes it).
template <class Args, bool Taken>
struct firstValue {
  using type = int;
};
template <class Args>
struct firstValue<Args, true> {
  using type = std::decay_t<std::tuple_element_t<0, Args>>;
};

// Whether the handler takes the fixed arguments as they are resolved when the signal comes.
template <class Call, class Sender, class First, class... Fixed>
constexpr bool takesFixed =
    std::is_invocable_v<Call&, decltype(resolve(std::declval<const std::decay_t<Fixed>&>(), std::declval<Sender*>(),
                                                std::declval<const First&>()))...>;

}  // namespace wiringDetail

// Connects sender's signal to the handler (a member function of context, or a callable) through
// the one failure path, and records the connection. The connection ends with sender or context.
// Called through KV_CONNECT or KV_CONNECT_NOTED, which spell the names.
template <class Sender, class Signal, class Context, class Handler, class... Fixed>
QMetaObject::Connection guardedConnect(const connectionRegistry& registry, Sender* sender, Signal signal,
                                       Context* context, const spelledConnection& names, Handler&& fn,
                                       Fixed&&... fixed) {
  using namespace wiringDetail;
  static_assert(!memberOfAnother<Context, std::decay_t<Handler>>() || sizeof...(Fixed) > 0,
                "a member of another object than the context takes that object as its first fixed argument");
  using Args = typename signalTraits<Signal>::args;
  auto call = callable(context, std::forward<Handler>(fn));
  using Call = decltype(call);
  const handlerName& handler = names.handler;

  wiredConnection record;
  record.widget = registry.nameOf(sender);
  record.signal = names.signal;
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
                            slotTaking<Args>(std::make_index_sequence<n>{},
                                             [registry, handler, call, from = sender](auto&&... v) mutable {
                                               registry.runFrom(from, handler, [&] { call(v...); });
                                             }));
  } else {
    constexpr std::size_t n = usesSignalValue<Fixed...> ? 1 : 0;
    using First = typename firstValue<Args, (n == 1 && std::tuple_size_v<Args> > 0)>::type;
    constexpr bool takes = takesFixed<Call, Sender, First, Fixed...>;
    static_assert(takes || !memberOfContextGivenAnObject<Context, std::decay_t<Handler>, Fixed...>(),
                  "the handler is a member of one of the context's own classes, so it is called on the context; to call "
                  "it on the object given first, name it as a member of that object's class: "
                  "static_cast<void (QCheckBox::*)(bool)>(&QCheckBox::setEnabled)");
    static_assert(takes || memberOfContextGivenAnObject<Context, std::decay_t<Handler>, Fixed...>(),
                  "the handler does not take these fixed arguments");
    if constexpr (takes) {
      Sender* from = sender;
      made = QObject::connect(
          sender, signal, context,
          slotTaking<Args>(std::make_index_sequence<n>{},
                           [registry, handler, call, from, values = std::make_tuple(std::decay_t<Fixed>(fixed)...)](
                               auto&&... v) mutable {
                             registry.runFrom(from, handler, [&] {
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
  }
  return made;
}

}  // namespace kv

// The connect calls. registry, sender, signal and context as guardedConnect takes them; then the
// handler (a member, or a needs entry) and its fixed arguments. The names come from the spelling.
#define KV_CONNECT(registry, sender, signal, context, handler, ...)                                   \
  ::kv::guardedConnect(registry, sender, signal, context, ::kv::spelledConnection(#signal, #handler), \
                       handler __VA_OPT__(, ) __VA_ARGS__)
// The same with the red note a failure shows ("%1" in it takes the reason).
#define KV_CONNECT_NOTED(registry, sender, signal, context, note, handler, ...)                             \
  ::kv::guardedConnect(registry, sender, signal, context, ::kv::spelledConnection(#signal, #handler, note), \
                       handler __VA_OPT__(, ) __VA_ARGS__)

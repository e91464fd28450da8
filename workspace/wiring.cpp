// The workspace's connections: one table of (widget, signal, handler, arguments). Handlers of
// other areas are found by name in the workspace's meta-object, so each row connects as soon as
// its handler is declared Q_INVOKABLE; the rest are listed in unresolvedWiring.
#include <algorithm>
#include <functional>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractSlider>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>

#include "analysis/widgets/fft_area.h"
#include "analysis/widgets/fit_area.h"
#include "analysis/widgets/fit_window.h"
#include "decorator/widgets/decorate_area.h"
#include "decorator/widgets/plot_decorator.h"
#include "import/widgets/mult_window.h"
#include "plotting/widgets/opts_window.h"
#include "plotting/widgets/plot_area.h"
#include "workspace/core_window.h"
#include "workspace/list_family.h"
#include "workspace/wiring.h"
#include "workspace/workspace_host.h"

namespace kv {

namespace {

struct Arg {
  enum Kind { Object, Member, Text, SignalValue, SenderChecked, SenderState } kind;
  QString owner;  // Object: the window holding it ("" the workspace); the name empty means the owner
  QString name;   // Object: object name; Member: member name; Text: the text
};

Arg obj(const char* ownerDotName) {
  const QString s = QString::fromLatin1(ownerDotName);
  const qsizetype dot = s.indexOf(QLatin1Char('.'));
  if (dot < 0) return {Arg::Object, {}, s};
  return {Arg::Object, s.left(dot), s.mid(dot + 1)};
}
Arg member(const char* name) { return {Arg::Member, {}, QString::fromLatin1(name)}; }
Arg text(const char* t) { return {Arg::Text, {}, QString::fromLatin1(t)}; }
const Arg signalValue{Arg::SignalValue, {}, {}};
const Arg senderChecked{Arg::SenderChecked, {}, {}};
const Arg senderState{Arg::SenderState, {}, {}};

// Own handlers that are not in the meta-object, and the small actions the table itself names.
using Direct = void (*)(coreWindow*, const QVariantList& values);
// The object whose handler a row names, when it is not the workspace.
using Receiver = QObject* (*)(coreWindow*);

QObject* listFamilyOf(coreWindow* ws) { return &ws->lists(); }

enum class Group { Menu, Main };

struct Row {
  QString widget;  // "owner.objectName"; the workspace's own widgets without an owner
  QString signal;
  QString handler;
  QList<Arg> args;
  Direct direct = nullptr;
  // No argument at all, where the signal's values would otherwise reach the handler.
  bool noArgs = false;
  Group group = Group::Main;
  Receiver receiver = nullptr;
};

QObject* receiverOf(coreWindow* ws, const Row& row) { return row.receiver ? row.receiver(ws) : ws; }

QList<QWidget*> widgetsOf(const QVariantList& values) {
  QList<QWidget*> out;
  for (const QVariant& v : values)
    if (auto* w = qobject_cast<QWidget*>(v.value<QObject*>())) out << w;
  return out;
}

void aspectRule(coreWindow* ws, const QVariantList& v) {
  ws->splitterMovedAction(qobject_cast<QSpinBox*>(v.value(0).value<QObject*>()),
                          qobject_cast<QWidget*>(v.value(1).value<QObject*>()),
                          qobject_cast<QWidget*>(v.value(2).value<QObject*>()), v.value(3).toString());
}

Row rowOf(const char* widget, const char* signal, const char* handler, QList<Arg> args = {}, Direct direct = nullptr) {
  return {QString::fromLatin1(widget), QString::fromLatin1(signal), QString::fromLatin1(handler), std::move(args), direct};
}

Row menuRow(const char* action, const char* signal, const char* handler, QList<Arg> args = {}, Direct direct = nullptr) {
  Row r = rowOf(action, signal, handler, std::move(args), direct);
  r.group = Group::Menu;
  return r;
}

Row panelRow(const char* action, QList<Arg> panels) {
  Row r = menuRow(action, "toggled", "widgetHiderShower", std::move(panels), [](coreWindow* ws, const QVariantList& v) {
    // The entry is the sender; it is passed as the last value.
    ws->widgetHiderShower(widgetsOf(v.mid(0, v.size() - 1)), qobject_cast<QAction*>(v.last().value<QObject*>()));
  });
  return r;
}

Row figureRow(const char* action, const char* frame) {
  return menuRow(action, "toggled", "figHiderShower", {obj(frame)}, [](coreWindow* ws, const QVariantList& v) {
    ws->figHiderShower(qobject_cast<QWidget*>(v.value(0).value<QObject*>()),
                       qobject_cast<QAction*>(v.last().value<QObject*>()));
  });
}

const std::vector<Row>& table() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> t;
    auto add = [&t](Row r) { t.push_back(std::move(r)); };
    // Buttons of the workspace's form whose handlers the list family carries.
    auto listClicks = [&add](std::initializer_list<std::pair<const char*, const char*>> pairs) {
      for (const auto& [w, h] : pairs) {
        Row r = rowOf(w, "clicked", h);
        r.receiver = listFamilyOf;
        add(r);
      }
    };

    // Menu bar: wired when the bar is made.
    Row clear = menuRow("clearListsAction", "triggered", "clearLists");
    clear.receiver = listFamilyOf;
    add(clear);
    add(menuRow("imageAction", "triggered", "runImageAnalysis", {},
                [](coreWindow* ws, const QVariantList&) { ws->runImageAnalysis(); }));
    add(menuRow("hideShowAllAction", "toggled", "hideShowAll", {},
                [](coreWindow* ws, const QVariantList&) { ws->hideShowAll(); }));
    add(figureRow("figure2D", "frame2D"));
    add(figureRow("figureDyn", "frameDyn"));
    add(figureRow("figureSpec", "frameSpec"));
    add(panelRow("graphAction", {obj("controlsframe")}));
    add(panelRow("plotControlsAction", {obj("mdynTlb"), obj("mspecTlb"), obj("m2DTlb"), obj("controlsFrame2D"),
                                        obj("controlsFrameSpec"), obj("controlsFrameDyn")}));
    add(panelRow("plotAction", {obj("plotLimits")}));
    add(panelRow("dataListAction", {obj("dataListFrame")}));
    add(panelRow("dataLinkListAction", {obj("dataLinkFrame")}));
    add(panelRow("ySliceAction", {obj("ysliceFrame")}));
    add(panelRow("xSliceAction", {obj("xsliceFrame")}));
    add(panelRow("yLimsAction", {obj("ylimFrame")}));
    add(panelRow("xLimsAction", {obj("xlimFrame")}));
    add(panelRow("fxyAction", {obj("fxyFrame")}));
    add(panelRow("fzAction", {obj("fzzFrame")}));

    // The workspace's form and its code-made controls.
    const QList<Arg> aspectArgs{obj("plotDec.fW"), obj("frameDyn"), obj("frameSpec"), text("width")};
    add(rowOf("mainSplitterVert", "splitterMoved", "splitterMovedAction", aspectArgs, aspectRule));
    add(rowOf("aspectFigure", "currentTextChanged", "splitterMovedAction", aspectArgs, aspectRule));
    // A click of the box, not every state change: the menu setting the box must not set the menu again.
    add(rowOf("multdaddcb", "clicked", "multDataShortcut", {senderState},
              [](coreWindow* ws, const QVariantList& v) { ws->multDataShortcut(v.value(0).toInt()); }));
    add(rowOf("multD", "toggled", "multdaddcb.setChecked", {signalValue}, [](coreWindow* ws, const QVariantList& v) {
      ws->multdaddcb->setChecked(v.value(0).toBool());
    }));
    listClicks({{"xbgaddButton", "xbgaddBtn"}});
    listClicks({{"yaddButton", "yaddBtn"},     {"yremButton", "yremBtn"},       {"xaddButton", "xaddBtn"},
                {"xremButton", "xremBtn"},     {"yraddButton", "yraddBtn"},     {"yrremButton", "yrremBtn"},
                {"xraddButton", "xraddBtn"},   {"xrremButton", "xrremBtn"},     {"fxaddButton", "fxaddBtn"},
                {"fxremButton", "fxremBtn"},   {"fyaddButton", "fyaddBtn"},     {"fyremButton", "fyremBtn"},
                {"flzaddButton", "flzaddBtn"}, {"flzremButton", "flzremBtn"},   {"frzaddButton", "frzaddBtn"},
                {"frzremButton", "frzremBtn"}, {"dataAddButton", "dataaddBtn"}, {"dataRemButton", "dataremBtn"}});


    // The Decorate page's source chooser.
    add(rowOf("multSourceChooserDec.button", "clicked", "multSourceRemBtn",
              {member("multSourceChooserDec"), obj("plotDec.filesLoc")}));
    return t;
  }();
  return rows;
}

// ---- resolving ----

QObject* ownerObject(coreWindow* ws, const QString& owner) {
  if (owner.isEmpty()) return ws;
  // A page not built yet has nothing to take part: its rule runs again when it is built.
  if (owner == QLatin1String("plotDec")) return ws->builtDecoratePage();
  return ws->findChild<QObject*>(owner);
}

QObject* memberObject(coreWindow* ws, const QString& name) {
  if (name == QLatin1String("multSourceChooserDec")) return ws->multSourceChooserDec.get();
  return nullptr;
}

QObject* namedObject(coreWindow* ws, const QString& owner, const QString& name) {
  QObject* o = owner == QLatin1String("multSourceChooserDec") ? memberObject(ws, owner) : ownerObject(ws, owner);
  if (!o || name.isEmpty()) return o;
  if (!owner.isEmpty() && o->objectName() == name) return o;
  return o->findChild<QObject*>(name);
}

QObject* senderOf(coreWindow* ws, const Row& row) {
  const qsizetype dot = row.widget.indexOf(QLatin1Char('.'));
  const QString owner = dot < 0 ? QString() : row.widget.left(dot);
  const QString name = dot < 0 ? row.widget : row.widget.mid(dot + 1);
  QObject* o = namedObject(ws, owner, name);
  if (o && row.signal == QLatin1String("rowsInserted")) {
    auto* list = qobject_cast<QListWidget*>(o);
    return list ? list->model() : nullptr;
  }
  return o;
}

int signalArity(const QString& s) {
  if (s == QLatin1String("sliderReleased") || s == QLatin1String("editingFinished") ||
      s == QLatin1String("itemSelectionChanged") || s == QLatin1String("itemChanged") ||
      s == QLatin1String("rowsInserted"))
    return 0;
  if (s == QLatin1String("splitterMoved") || s == QLatin1String("buttonToggled")) return 2;
  return 1;
}

using Fire = std::function<void(QObject* sender, const QVariantList& values)>;

QVariant objectValue(QObject* o) { return QVariant::fromValue(o); }

// Connects one named signal of sender; false when the sender has no such signal.
bool connectSignal(QObject* s, const QString& signal, QObject* ctx, Fire fire) {
  const QByteArray sig = signal.toLatin1();
  auto* button = qobject_cast<QAbstractButton*>(s);
  auto* action = qobject_cast<QAction*>(s);
  auto* combo = qobject_cast<QComboBox*>(s);
  auto* list = qobject_cast<QListWidget*>(s);
  auto* group = qobject_cast<QButtonGroup*>(s);
  if (sig == "clicked" && button) {
    QObject::connect(button, &QAbstractButton::clicked, ctx, [s, fire](bool c) { fire(s, {c}); });
  } else if (sig == "toggled" && button) {
    QObject::connect(button, &QAbstractButton::toggled, ctx, [s, fire](bool c) { fire(s, {c}); });
  } else if (sig == "toggled" && action) {
    QObject::connect(action, &QAction::toggled, ctx, [s, fire](bool c) { fire(s, {c}); });
  } else if (sig == "triggered" && action) {
    QObject::connect(action, &QAction::triggered, ctx, [s, fire](bool c) { fire(s, {c}); });
  } else if (sig == "stateChanged" && qobject_cast<QCheckBox*>(s)) {
    QObject::connect(static_cast<QCheckBox*>(s), &QCheckBox::stateChanged, ctx, [s, fire](int v) { fire(s, {v}); });
  } else if (sig == "activated" && combo) {
    QObject::connect(combo, &QComboBox::activated, ctx, [s, fire](int i) { fire(s, {i}); });
  } else if (sig == "currentIndexChanged" && combo) {
    QObject::connect(combo, &QComboBox::currentIndexChanged, ctx, [s, fire](int i) { fire(s, {i}); });
  } else if (sig == "currentTextChanged" && combo) {
    QObject::connect(combo, &QComboBox::currentTextChanged, ctx, [s, fire](const QString& t) { fire(s, {t}); });
  } else if (sig == "valueChanged" && qobject_cast<QSpinBox*>(s)) {
    QObject::connect(static_cast<QSpinBox*>(s), &QSpinBox::valueChanged, ctx, [s, fire](int v) { fire(s, {v}); });
  } else if (sig == "valueChanged" && qobject_cast<QDoubleSpinBox*>(s)) {
    QObject::connect(static_cast<QDoubleSpinBox*>(s), &QDoubleSpinBox::valueChanged, ctx,
                     [s, fire](double v) { fire(s, {v}); });
  } else if (sig == "valueChanged" && qobject_cast<QAbstractSlider*>(s)) {
    QObject::connect(static_cast<QAbstractSlider*>(s), &QAbstractSlider::valueChanged, ctx,
                     [s, fire](int v) { fire(s, {v}); });
  } else if (sig == "sliderReleased" && qobject_cast<QAbstractSlider*>(s)) {
    QObject::connect(static_cast<QAbstractSlider*>(s), &QAbstractSlider::sliderReleased, ctx,
                     [s, fire] { fire(s, {}); });
  } else if (sig == "splitterMoved" && qobject_cast<QSplitter*>(s)) {
    QObject::connect(static_cast<QSplitter*>(s), &QSplitter::splitterMoved, ctx,
                     [s, fire](int pos, int index) { fire(s, {pos, index}); });
  } else if (sig == "editingFinished" && qobject_cast<QLineEdit*>(s)) {
    QObject::connect(static_cast<QLineEdit*>(s), &QLineEdit::editingFinished, ctx, [s, fire] { fire(s, {}); });
  } else if (sig == "itemChanged" && list) {
    QObject::connect(list, &QListWidget::itemChanged, ctx, [s, fire] { fire(s, {}); });
  } else if (sig == "currentRowChanged" && list) {
    QObject::connect(list, &QListWidget::currentRowChanged, ctx, [s, fire](int r) { fire(s, {r}); });
  } else if (sig == "itemSelectionChanged" && list) {
    QObject::connect(list, &QListWidget::itemSelectionChanged, ctx, [s, fire] { fire(s, {}); });
  } else if (sig == "buttonReleased" && group) {
    QObject::connect(group, &QButtonGroup::buttonReleased, ctx,
                     [s, fire](QAbstractButton* b) { fire(s, {objectValue(b)}); });
  } else if (sig == "buttonToggled" && group) {
    QObject::connect(group, &QButtonGroup::buttonToggled, ctx,
                     [s, fire](QAbstractButton* b, bool on) { fire(s, {objectValue(b), on}); });
  } else if (sig == "rowsInserted" && qobject_cast<QAbstractItemModel*>(s)) {
    QObject::connect(static_cast<QAbstractItemModel*>(s), &QAbstractItemModel::rowsInserted, ctx,
                     [s, fire] { fire(s, {}); });
  } else {
    return false;
  }
  return true;
}

// ---- calling a handler by name ----

QList<QMetaMethod> methodsNamed(const QObject* target, const QString& name) {
  QList<QMetaMethod> found;
  const QMetaObject* mo = target->metaObject();
  const QByteArray n = name.toLatin1();
  for (int i = 0; i < mo->methodCount(); ++i) {
    const QMetaMethod m = mo->method(i);
    if (m.name() == n && (m.methodType() == QMetaMethod::Method || m.methodType() == QMetaMethod::Slot)) found << m;
  }
  // Most parameters first: a handler with optional parameters appears once per count.
  std::sort(found.begin(), found.end(),
            [](const QMetaMethod& a, const QMetaMethod& b) { return a.parameterCount() > b.parameterCount(); });
  return found;
}

QByteArray bareType(QByteArray t) {
  t = t.trimmed();
  if (t.startsWith("const ")) t = t.mid(6);
  if (t.endsWith('&')) t.chop(1);
  return t.trimmed();
}

bool isListType(const QByteArray& type) {
  const QByteArray t = bareType(type);
  return t == "QVariantList" || t == "QList<QVariant>" || t == "QObjectList" || t == "QList<QObject*>" ||
         t == "QWidgetList" || t == "QList<QWidget*>" || t == "QStringList" || t == "QList<QString>";
}

bool isNumber(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Double:
      return true;
    default:
      return false;
  }
}

QObject* asObject(const QVariant& v) {
  return v.metaType() == QMetaType::fromType<QObject*>() ? v.value<QObject*>() : nullptr;
}

// One parameter's storage: a value in a QVariant, or a pointer adjusted to the parameter's class.
struct Param {
  QVariant value;
  void* pointer = nullptr;
  bool isPointer = false;
  void* address() { return isPointer ? static_cast<void*>(&pointer) : value.data(); }
};

bool convert(const QByteArray& typeName, const QVariant& v, Param& p) {
  const QByteArray t = bareType(typeName);
  if (t.endsWith('*')) {
    QObject* o = asObject(v);
    if (!o) return false;
    const QByteArray cls = t.chopped(1).trimmed();
    for (const QMetaObject* mo = o->metaObject(); mo; mo = mo->superClass()) {
      const QByteArray name(mo->className());
      if (name == cls || name.endsWith("::" + cls) || cls.endsWith("::" + name)) {
        p.isPointer = true;
        p.pointer = o->qt_metacast(mo->className());
        return p.pointer != nullptr;
      }
    }
    return false;
  }
  if (t == "bool" && isNumber(v)) return (p.value = QVariant(v.toBool())), true;
  if (t == "int" && isNumber(v)) return (p.value = QVariant(v.toInt())), true;
  if (t == "double" && isNumber(v)) return (p.value = QVariant(v.toDouble())), true;
  if (t == "QString" && v.typeId() == QMetaType::QString) return (p.value = v), true;
  if (t == "QVariant") return (p.value = QVariant::fromValue(v)), true;
  if (t == "QVariantList" || t == "QList<QVariant>") {
    if (v.typeId() != QMetaType::QVariantList) return false;
    p.value = v;
    return true;
  }
  if (t == "QStringList" || t == "QList<QString>") {
    if (v.typeId() != QMetaType::QVariantList) return false;
    QStringList out;
    for (const QVariant& e : v.toList()) {
      if (e.typeId() != QMetaType::QString) return false;
      out << e.toString();
    }
    p.value = QVariant::fromValue(out);
    return true;
  }
  if (t == "QObjectList" || t == "QList<QObject*>" || t == "QWidgetList" || t == "QList<QWidget*>") {
    if (v.typeId() != QMetaType::QVariantList) return false;
    const bool widgets = t.contains("Widget");
    QList<QObject*> objects;
    QList<QWidget*> ws;
    for (const QVariant& e : v.toList()) {
      QObject* o = asObject(e);
      if (!o) return false;
      objects << o;
      if (widgets) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w) return false;
        ws << w;
      }
    }
    p.value = widgets ? QVariant::fromValue(ws) : QVariant::fromValue(objects);
    return true;
  }
  return false;
}

// Calls the first overload whose parameters take the values; false when none does.
bool callNamed(QObject* target, const QString& name, const QVariantList& values, bool leading) {
  for (const QMetaMethod& m : methodsNamed(target, name)) {
    const int n = m.parameterCount();
    QVariantList given;
    if (leading) {
      if (n > values.size()) continue;
      given = values.mid(0, n);
    } else if (n == values.size()) {
      given = values;
    } else if (n >= 1 && n < values.size() && isListType(m.parameterTypeName(n - 1))) {
      // The remaining values travel as one list.
      given = values.mid(0, n - 1);
      given << QVariant(values.mid(n - 1));
    } else {
      continue;
    }
    std::vector<Param> params(static_cast<size_t>(n));
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) ok = convert(m.parameterTypeName(i), given[i], params[static_cast<size_t>(i)]);
    if (!ok) continue;
    std::vector<void*> argv{nullptr};
    for (Param& p : params) argv.push_back(p.address());
    QMetaObject::metacall(target, QMetaObject::InvokeMetaMethod, m.methodIndex(), argv.data());
    return true;
  }
  return false;
}

// Whether some overload could take the row's arguments.
bool handlerFits(const QObject* target, const Row& row) {
  const bool leading = row.args.isEmpty() || (row.args.size() == 1 && row.args[0].kind == Arg::SignalValue);
  const int given = row.noArgs ? 0 : leading ? signalArity(row.signal) : static_cast<int>(row.args.size());
  for (const QMetaMethod& m : methodsNamed(target, row.handler)) {
    const int n = m.parameterCount();
    if ((leading && !row.noArgs) ? n <= given : n == given) return true;
    if (!leading && n >= 1 && n < given && isListType(m.parameterTypeName(n - 1))) return true;
  }
  return false;
}

QVariantList argumentValues(coreWindow* ws, const Row& row, QObject* sender, const QVariantList& signalValues) {
  QVariantList out;
  for (const Arg& a : row.args) {
    switch (a.kind) {
      case Arg::Object:
        out << objectValue(namedObject(ws, a.owner, a.name));
        break;
      case Arg::Member:
        out << objectValue(memberObject(ws, a.name));
        break;
      case Arg::Text:
        out << a.name;
        break;
      case Arg::SignalValue:
        out << signalValues.value(0);
        break;
      case Arg::SenderChecked:
      case Arg::SenderState: {
        auto* b = qobject_cast<QAbstractButton*>(sender);
        const bool on = b && b->isChecked();
        out << (a.kind == Arg::SenderChecked ? QVariant(on) : QVariant(on ? 2 : 0));
        break;
      }
    }
  }
  return out;
}

void fire(coreWindow* ws, const Row& row, QObject* sender, const QVariantList& signalValues) {
  try {
    if (row.direct) {
      QVariantList values = argumentValues(ws, row, sender, signalValues);
      if (row.args.isEmpty()) values = signalValues;
      values << objectValue(sender);
      row.direct(ws, values);
      return;
    }
    const bool leading = !row.noArgs && (row.args.isEmpty() || (row.args.size() == 1 && row.args[0].kind == Arg::SignalValue));
    const QVariantList values = row.noArgs ? QVariantList{} : leading ? signalValues : argumentValues(ws, row, sender, signalValues);
    callNamed(receiverOf(ws, row), row.handler, values, leading || row.noArgs);
  } catch (...) {
    ws->wiring.fail(std::current_exception(), handlerName(row.handler));
  }
}

QString describe(const Row& row) { return row.widget + QLatin1Char(' ') + row.signal + QStringLiteral(" -> ") + row.handler; }

QString argText(const Arg& a) {
  switch (a.kind) {
    case Arg::Object:
      return a.name.isEmpty() ? a.owner : a.owner.isEmpty() ? a.name : a.owner + QLatin1Char('.') + a.name;
    case Arg::Member:
      return a.name;
    case Arg::Text:
      return QLatin1Char('"') + a.name + QLatin1Char('"');
    case Arg::SignalValue:
      return QStringLiteral("<value>");
    case Arg::SenderChecked:
      return QStringLiteral("<checked>");
    case Arg::SenderState:
      return QStringLiteral("<state>");
  }
  return {};
}

void connectRows(coreWindow* ws, Group group) {
  for (const Row& row : table()) {
    if (row.group != group) continue;
    QObject* sender = senderOf(ws, row);
    if (!sender) {
      ws->unresolvedWiring << describe(row) + QStringLiteral(" (no such widget)");
      continue;
    }
    if (!row.direct && !handlerFits(receiverOf(ws, row), row)) {
      ws->unresolvedWiring << describe(row) + QStringLiteral(" (no handler)");
      continue;
    }
    if (!connectSignal(sender, row.signal, ws, [ws, &row](QObject* s, const QVariantList& v) { fire(ws, row, s, v); })) {
      ws->unresolvedWiring << describe(row) + QStringLiteral(" (no such signal)");
      continue;
    }
    QStringList args;
    for (const Arg& a : row.args) args << argText(a);
    ws->wiring.record({row.widget, row.signal, row.handler, args, QStringLiteral("the connection table")});
  }
}

}  // namespace

// The menu bar's rows, made as the bar is made.
void connectMenuRows(coreWindow* ws) { connectRows(ws, Group::Menu); }

bool callHandler(QObject* target, const QString& name, const QVariantList& values) {
  return callNamed(target, name, values, true);
}

void coreWindow::initMainConnections() {
  connectRows(this, Group::Main);
  connectImportArea();
  fft_->connectPage();
  plot_->connectPage();
  fit_->connectPage();
  for (QWidget* page : {fitPage(), fftPage(), builtDecoratePage()})
    if (page) page->installEventFilter(this);
  // The sub-windows close when the project window does.
  if (parentWindow) parentWindow->hostWindow()->installEventFilter(this);
}

void coreWindow::reportModifiedConnections() {
  // Only what exists now: later widgets and windows without a parent stay untracked.
  for (QWidget* window : {static_cast<QWidget*>(this), static_cast<QWidget*>(fitw), fftPage()}) {
    if (!window) continue;
    const auto mark = [this] { addModifiedIcon(); };
    for (QLineEdit* w : window->findChildren<QLineEdit*>()) connect(w, &QLineEdit::textChanged, this, mark);
    // A step by the arrow keys or buttons rewrites a spin box's field with its signals held back.
    for (QSpinBox* w : window->findChildren<QSpinBox*>()) connect(w, &QSpinBox::valueChanged, this, mark);
    for (QDoubleSpinBox* w : window->findChildren<QDoubleSpinBox*>())
      connect(w, &QDoubleSpinBox::valueChanged, this, mark);
    for (QCheckBox* w : window->findChildren<QCheckBox*>()) connect(w, &QCheckBox::stateChanged, this, mark);
    for (QRadioButton* w : window->findChildren<QRadioButton*>()) connect(w, &QRadioButton::toggled, this, mark);
    for (QComboBox* w : window->findChildren<QComboBox*>()) connect(w, &QComboBox::currentIndexChanged, this, mark);
    for (QListWidget* w : window->findChildren<QListWidget*>()) connect(w, &QListWidget::itemChanged, this, mark);
    for (QPushButton* w : window->findChildren<QPushButton*>()) connect(w, &QPushButton::clicked, this, mark);
    for (QMenu* menu : window->findChildren<QMenu*>())
      for (QAction* a : menu->actions())
        if (!a->isSeparator() && !a->menu()) connect(a, &QAction::toggled, this, mark);
  }
}

void coreWindow::addModifiedIcon() {
  if (parentWindow) parentWindow->addModifiedIcon();
}

}  // namespace kv

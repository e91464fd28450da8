/*
 * Checks that a workspace's signal-slot connections match the design's wiring tables exactly. Each
 * row of kWiring names a sending widget, its signal, the handler and any fixed arguments,
 * separated by spaces. The first test builds a project window, forces the lazily built Decorate
 * page into existence, and compares every recorded connection in the workspace's wiring log
 * against the whole table. The second test checks connections made later at run time. It counts
 * the log's entries first, then makes two parameter sliders through the Fit page. Only the
 * connections added after that count are compared, against one row per slider.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include "app/project_window.h"
#include "analysis/widgets/fit_area.h"
#include "analysis/widgets/fit_window.h"
#include "app/tab_window.h"
#include "tests/support/fresh_home.h"
#include "tests/support/wiring_rows.h"
#include "workspace/core_window.h"

namespace kv {
namespace {

using kvtest::compareRows;
using kvtest::madeRows;

// Every connection a workspace makes, as the design's wiring tables give it: widget (a
// sub-window's widgets behind the sub-window's member name), signal, handler, then the fixed
// arguments. "<value>" is the signal's first value, "<checked>" and "<state>" the sender's check
// state as a flag and as a box state; <...> in words is a value read when the signal comes.
const char* const kWiring[] = {
    // The menu bar.
    "findFolder triggered getFolderLoc",
    "findFolders triggered getFolderLoc",
    "findFiles triggered getFolderLoc",
    "cleanSourcesAction triggered cleanBtn",
    "clearListsAction triggered clearLists",
    "dataExporterAction triggered dataExporter",
    "resetAction triggered resetBtn",
    "loadDefAction triggered loadDefBtn",
    "saveDefAction triggered saveDefBtn",
    "loadAsAction triggered loadasBtn",
    "saveAsAction triggered saveasBtn",
    // Ctrl+L and Ctrl+S of the Fit and FFT pages: the default tab state of their workspace.
    "fitw.loadDefShortcut activated loadDefBtn",
    "fitw.saveDefShortcut activated saveDefBtn",
    "fftw.loadDefShortcut activated loadDefBtn",
    "fftw.saveDefShortcut activated saveDefBtn",
    "xyzMakerAction triggered xyzmakerClicked",
    "imageAction triggered runImageAnalysis",
    "hideShowAllAction toggled hideShowAll",
    "figure2D toggled figHiderShower frame2D",
    "figureDyn toggled figHiderShower frameDyn",
    "figureSpec toggled figHiderShower frameSpec",
    "graphAction toggled widgetHiderShower controlsframe",
    "plotControlsAction toggled widgetHiderShower mdynTlb,mspecTlb,m2DTlb,controlsFrame2D,controlsFrameSpec,controlsFrameDyn",
    "plotAction toggled widgetHiderShower plotLimits",
    "dataListAction toggled widgetHiderShower dataListFrame",
    "dataLinkListAction toggled widgetHiderShower dataLinkFrame",
    "ySliceAction toggled widgetHiderShower ysliceFrame",
    "xSliceAction toggled widgetHiderShower xsliceFrame",
    "yLimsAction toggled widgetHiderShower ylimFrame",
    "xLimsAction toggled widgetHiderShower xlimFrame",
    "fxyAction toggled widgetHiderShower fxyFrame",
    "fzAction toggled widgetHiderShower fzzFrame",

    // The workspace's form and its code-made controls.
    "mainSplitterVert splitterMoved splitterMovedAction plotDec.fW,frameDyn,frameSpec,\"width\"",
    "aspectFigure currentTextChanged splitterMovedAction plotDec.fW,frameDyn,frameSpec,\"width\"",
    "refreshButton clicked refreshBtn",
    "refreshAllButton clicked loadallBtn",
    "addButton clicked addBtn",
    // The click's checked flag goes to loadMode; a press is no first run.
    "addallButton clicked addallBtn <value>,0",
    "submitButton clicked submitButtonPushed",
    "legcb stateChanged submitButtonPushed",
    "fontsizeval valueChanged fontBtn <value>",
    "refinecb stateChanged refineBtn",
    // Only the user's own clicks: the menu setting the box does not set the menu again.
    "multdaddcb clicked multDataShortcut <state>",
    "multD toggled setChecked multdaddcb,<value>",
    "clrBtndyn clicked clrDlgOpendyn",
    "clrBtnspec clicked clrDlgOpenspec",
    "sliderx valueChanged sliderxvaluechange",
    "sliderx sliderReleased sliderxvaluereleased",
    "slidery valueChanged slideryvaluechange",
    "slidery sliderReleased slideryvaluereleased",
    "darkCheck stateChanged darkChanged",
    "impOptionsBtn clicked impOptBtnClicked impOptionsBtn",
    "xbgaddButton clicked xbgaddBtn",
    "dataBox activated dataBoxActivated",
    "getxminButton clicked adjustlimits xminValue,\"t\",\"x\",\"min\"",
    "getxmaxButton clicked adjustlimits xmaxValue,\"t\",\"x\",\"max\"",
    "getyminButton clicked adjustlimits yminValue,\"w\",\"y\",\"min\"",
    "getymaxButton clicked adjustlimits ymaxValue,\"w\",\"y\",\"max\"",
    "dataButton clicked multDataBtn",
    "sourceButton clicked multSourceBtn filesLoc,multSourceChooser",
    "bgvalue currentIndexChanged operatorChanged",
    "yaddButton clicked yaddBtn",
    "yremButton clicked yremBtn",
    "xaddButton clicked xaddBtn",
    "xremButton clicked xremBtn",
    "yraddButton clicked yraddBtn",
    "yrremButton clicked yrremBtn",
    "xraddButton clicked xraddBtn",
    "xrremButton clicked xrremBtn",
    "fxaddButton clicked fxaddBtn",
    "fxremButton clicked fxremBtn",
    "fyaddButton clicked fyaddBtn",
    "fyremButton clicked fyremBtn",
    "flzaddButton clicked flzaddBtn",
    "flzremButton clicked flzremBtn",
    "frzaddButton clicked frzaddBtn",
    "frzremButton clicked frzremBtn",
    "dataAddButton clicked dataaddBtn",
    "dataRemButton clicked dataremBtn",
    "bgdataAddButton clicked bgdataaddBtn",
    "bgdataRemButton clicked bgdataremBtn",
    "bgdataList rowsInserted setEnabled bgdataCb,1",
    "listprefs_main activated prefimp_main",
    "optleft clicked optsDyn",
    "optright clicked optsSpec",
    "opt2D clicked opts2D",

    // The Fit page and its models window.
    "fitw.funOptionsBtn clicked funOptBtnClicked",
    "fitw.xdatabox currentTextChanged xdataboxchanged fitw",
    "fitw.ydatabox currentTextChanged ydataboxchanged fitw",
    "fitw.fitSubmitBtn clicked fitSubmitButtonPushed",
    "fitw.faddButton clicked faddBtn",
    "fitw.fremButton clicked fremBtn",
    "fitw.parsValue editingFinished addremparam",
    "fitw.addSliders clicked addremparam",
    "fitw.cpfitbtn clicked copyfig fitw.fitfigcanvas",
    "fitw.cpeqbtn clicked copyfig fitw.eqcanvas",
    "fitw.residShow clicked residShowFun",
    "fitw.quickaddParam clicked quickparamaddBtn",
    "fitw.addModelAs clicked modelsUpdate",
    // The page's own.
    "fitw.modelsButton clicked showModels",
    "modelsW.compareModels clicked modelsCompare",
    "modelsW.clearModels clicked modelsClear",
    "modelsW.addInfo clicked comparisonInfoAdd",
    "modelsW.remInfo clicked comparisonInfoRem",
    "fitw.fList itemChanged funEdited",
    "fitw.listfuns_main activated funimp_main",

    // The FFT page.
    "fftw.xdatabox currentTextChanged xdataboxchanged fftw",
    "fftw.ydatabox currentTextChanged ydataboxchanged fftw",
    "fftw.fftSubmitBtn clicked fftSubmitButtonPushed",
    "fftw.smWindow valueChanged fftSubmitButtonPushed",
    "fftw.zeroPadValue valueChanged fftSubmitButtonPushed",
    "fftw.buttonGroup buttonReleased showHideFunFFT",
    "fftw.cpmainbtn clicked copyfig fftw.mainfigcanvas",
    "fftw.cpfftbtn clicked copyfig fftw.fitfigcanvas",
    "fftw.optleft clicked optsShow fftw.optleft,optsFFTMainW",
    "fftw.optright clicked optsShow fftw.optright,optsFFTW",

    // The Decorate page, connected by the workspace.
    "plotDec.impOptionsBtn clicked impOptBtnClicked plotDec.impOptionsBtn",
    "plotDec.sourceButton clicked multSourceBtn plotDec.filesLoc,multSourceChooserDec",
    "plotDec.cpmainbtn clicked copyfigDec plotDec.mainfigcanvas,\"svg\"",
    "plotDec.listprefs_main activated prefimp_Dec",
    "plotDec.selectButton clicked getFolderLocGeneral plotDec.filesLoc",
    "plotDec.refreshButton clicked refreshBtnDec",
    "plotDec.submitButton clicked decSubmitButton",
    "plotDec.dataBox currentTextChanged loadRowsandCols <value>",
    "plotDec.rcList itemSelectionChanged decSubmitButton",
    "plotDec.mS valueChanged applyMarkers",
    "plotDec.mE valueChanged applyMarkers",
    "plotDec.mL valueChanged applyMarkers",
    "plotDec.markerFilled currentTextChanged applyMarkers",
    "plotDec.marker currentTextChanged applyMarkers",
    "plotDec.markerLine currentTextChanged applyMarkers",
    "plotDec.labelFont valueChanged applyFonts",
    "plotDec.titleFont valueChanged applyFonts",
    "plotDec.xyFont valueChanged applyFonts",
    "plotDec.legFont valueChanged applyFonts",
    "plotDec.frameW valueChanged applyFonts",
    "plotDec.xyTicks valueChanged applyFonts",
    "plotDec.xyTicksL valueChanged applyFonts",
    "plotDec.xyTicksW valueChanged applyFonts",
    "plotDec.xyMinorTicksL valueChanged applyFonts",
    "plotDec.xyMinorTicksW valueChanged applyFonts",
    "plotDec.minorTickcb stateChanged applyFonts",
    "plotDec.labelBold stateChanged applyFonts",
    "plotDec.xyBold stateChanged applyFonts",
    "plotDec.titleBold stateChanged applyFonts",
    "plotDec.xyTickBold stateChanged applyFonts",
    "plotDec.legendsBold stateChanged applyFonts",
    "plotDec.labelFname currentTextChanged applyFonts",
    "plotDec.titleFname currentTextChanged applyFonts",
    "plotDec.xyFname currentTextChanged applyFonts",
    "plotDec.legendsFname currentTextChanged applyFonts",
    "plotDec.allFonts valueChanged applyFontsAll",
    "plotDec.labelcb stateChanged applyFontsLabels <checked>",
    "plotDec.titlecb stateChanged applyFontsLabels <checked>",
    "plotDec.xcb stateChanged applyFontsLabels <checked>",
    "plotDec.ycb stateChanged applyFontsLabels <checked>",
    "plotDec.legendscb stateChanged applyFontsLabels <checked>",
    "plotDec.buttonGroup buttonToggled decSubmitButton",

    // The Decorate page's own connections (Ctrl+L and Ctrl+S are its two shortcuts).
    "plotDec.loadDefShortcut activated loadDefBtn",
    "plotDec.saveDefShortcut activated saveDefBtn",
    "plotDec.mainSplitter splitterMoved splitterMoved plotDec.fW,<width of framePlot>,\"width\"",
    "plotDec.plotSplitter splitterMoved splitterMoved plotDec.fH,<height of framePlot>,\"height\"",
    "plotDec.xcb stateChanged addInfoToAx <text of xLabel>,\"x\"",
    "plotDec.ycb stateChanged addInfoToAx <text of yLabel>,\"y\"",
    "plotDec.titlecb stateChanged addInfoToAx <text of title>,\"title\"",
    "plotDec.labelcb stateChanged addInfoToAx <text of figLabel>,\"label\"",
    "plotDec.legendscb stateChanged addInfoToAx <text of legends>,\"legends\"",
    "plotDec.importscb stateChanged showHideItems plotDec.imports,<value>",
    "plotDec.decorationscb stateChanged showHideItems plotDec.decorations,<value>",
    "plotDec.fontscb stateChanged showHideItems plotDec.fonts,<value>",
    "plotDec.sizescb stateChanged showHideItems plotDec.figSizes,<value>",
    "plotDec.labelscb stateChanged showHideItems plotDec.labels,<value>",
    "plotDec.misccb stateChanged showHideItems plotDec.misc,<value>",
    "plotDec.colorscb stateChanged showHideItems plotDec.colorsFrame,<value>",
    "plotDec.legends textChanged addInfoToAx <value>,\"legends\"",
    "plotDec.rcList itemChanged addInfoToAx <text of legends>,\"legends\"",
    "plotDec.xLabel textChanged addInfoToAx <value>,\"x\"",
    "plotDec.yLabel textChanged addInfoToAx <value>,\"y\"",
    "plotDec.title textChanged addInfoToAx <value>,\"title\"",
    "plotDec.figLabel textChanged addInfoToAx <value>,\"label\"",
    "plotDec.allcb stateChanged showAll <value>",
    "plotDec.clrtext textChanged textColorChanged",
    "plotDec.chooseColor clicked openColorDialog",
    "plotDec.loc1Coef valueChanged updateLabelLoc",
    "plotDec.loc2Coef valueChanged updateLabelLoc",
    "plotDec.clrAdd clicked claddBtn",
    "plotDec.clrRem clicked clremBtn",
    "plotDec.mAdd clicked maddBtn",
    "plotDec.mRem clicked mremBtn",
    "plotDec.savepresetsButton clicked savePresBtn",
    "plotDec.selectimpButton clicked selectimpBtn",
    "plotDec.loadimpButton clicked loadimpBtn",
    "plotDec.listprefs activated prefimp",
    "plotDec.addpresetButton clicked addpresetBtn",
    "plotDec.defpresetButton clicked saveDefPresetBtn",
    "plotDec.rempresetButton clicked rempresetBtn",
    "plotDec.fyaddButton clicked addToList plotDec.fyList,<text of fxyValue>",
    "plotDec.fxaddButton clicked addToList plotDec.fxList,<text of fxyValue>",
    "plotDec.fxremButton clicked remFromList plotDec.fxList",
    "plotDec.fyremButton clicked remFromList plotDec.fyList",
    "plotDec.xraddButton clicked addToList plotDec.xrList,<texts of xminValue and xmaxValue joined by \",\">",
    "plotDec.xrremButton clicked remFromList plotDec.xrList",
    "plotDec.ratioBox currentTextChanged ratioChanged",

    // The import options, function options and user-function windows.
    "impw.showHideSettings clicked showHidePreset",
    "impw.previewButton clicked showPreset",
    "impw.previewButton clicked showPreviewDf",
    "impw.xyz toggled modechanged",
    "impw.selectimpButton clicked selectimpBtn",
    "impw.loadimpButton clicked loadimpBtn",
    "impw.listprefs activated prefimp",
    "impw.addpresetButton clicked addpresetBtn",
    "impw.rempresetButton clicked rempresetBtn",
    "impw.selectPrefSample clicked selectPrefSampleBtn",
    "impw.selectX clicked xSelection",
    "impw.selectY clicked ySelection",
    "impw.selectZ clicked zSelection",
    "impw.savepresetsButton clicked savePresBtn",
    "impw.defpresetButton clicked saveDefPresetBtn",
    "funw.selectfunButton clicked selectfunBtn",
    "funw.loadfunButton clicked loadfunBtn",
    "funw.listfuns activated funimp",
    "funw.addfunButton clicked addfunBtn",
    "funw.remfunButton clicked remfunBtn",
    "funw.selectFunSample clicked selectPyBtn",
    "funw.viewPyButton clicked viewPyFuns",
    "funw.savefunsButton clicked saveFunBtn",
    "funw.deffunButton clicked saveDefFunBtn",
    "pyFunsDlg.addFuns clicked addPyFuns",

    // The XY+Z maker and the choosers.
    "xyzmaker.findGrButton clicked getGrFolderLoc",
    "xyzmaker.impGrOptionsBtn clicked impOptBtnClicked xyzmaker.impGrOptionsBtn",
    "xyzmaker.addGrButton clicked addGrBtn",
    "xyzmaker.dataGrAddButton clicked dataGraddBtn",
    "xyzmaker.dataGrRemButton clicked dataGrremBtn",
    "xyzmaker.xAutoButton clicked autogenX",
    "xyzmaker.addtoGrButton clicked addtoGroup",
    "xyzmaker.GrtoMainButton clicked grtomain",
    "xyzmaker.cleanGrButton clicked cleanGrBtn",
    "xyzmaker.xGraddButton clicked xGraddBtn",
    "xyzmaker.xGrremButton clicked xGrremBtn",
    "xyzmaker.remFromGr clicked remfrGr",
    "multDataChooser.button clicked multDataAddBtn",
    "multDataChooser.list currentRowChanged dataChooserItemChanged",
    "multSourceChooser.button clicked multSourceRemBtn multSourceChooser,filesLoc",
    "multSourceChooserDec.button clicked multSourceRemBtn multSourceChooserDec,plotDec.filesLoc",
};

// One comparison of every connection of a workspace with the wiring tables: none lost, none
// doubled, none unplanned.
TEST(Wiring, EveryConnectionIsOneOfTheWiringTables) {
  // Made first and kept for the whole test, so it is already in place while the project window
  // below is built and connects its widgets.
  kvtest::FreshHome home;
  // Builds the full window tree under the running QApplication with no parent widget. The
  // connections under test are made and logged during this construction.
  projectWindow pw(qApp, nullptr, QStringLiteral("Project"));
  // The coreWindow held by the project window is the object whose wiring log is read. Every row in
  // kWiring is checked against that log.
  coreWindow* ws = pw.tbw->wdg;
  // ASSERT rather than EXPECT, because every later line dereferences ws and would crash on a null
  // workspace.
  ASSERT_NE(ws, nullptr);
  // The Decorate page connects its controls when it is first built.
  ASSERT_NE(ws->decoratePage(), nullptr);
  // Holds the table as QStrings in the same text form that madeRows produces. Quoted arguments
  // such as \"width\" keep their quote characters, so a string argument is told apart from a
  // widget name.
  QStringList expected;
  // Rows of kWiring are plain ASCII, so the UTF-8 conversion keeps each row byte for byte. Rows
  // that share a widget and signal but differ in handler, such as the two impw.previewButton rows,
  // remain separate entries.
  for (const char* row : kWiring) expected << QString::fromUtf8(row);
  // compareRows returns its findings as text, and an empty string means the two row sets agree.
  // Comparing through std::string makes gtest print any lost, doubled or unplanned rows when the
  // check fails, instead of just reporting that two lists differ. If the decoratePage call above
  // were dropped, every plotDec row in the table would be reported as lost.
  EXPECT_EQ(compareRows(madeRows(ws->wiring), expected).toStdString(), "");
}

// The value field of each parameter slider, connected when the slider is made.
TEST(Wiring, EachSliderFieldReachesItsParameter) {
  // Each test makes its own fresh home and window, so the slider connections made here never leak
  // into the full-table comparison of the other test.
  kvtest::FreshHome home;
  projectWindow pw(qApp, nullptr, QStringLiteral("Project"));
  coreWindow* ws = pw.tbw->wdg;
  ASSERT_NE(ws, nullptr);
  // Marks how long the log was after construction. Passing this count to madeRows below leaves out
  // the workspace's start-up connections, which would otherwise bring in the whole table. Only
  // what the slider creation adds is compared.
  const size_t before = ws->wiring.connections().size();
  // setText does not emit editingFinished, so this only sets the parameter count that the handler
  // will read. The addSliders click below is what starts the handler, through the "fitw.addSliders
  // clicked addremparam" row.
  ws->fitw->parsValue->setText("2");
  // click() emits clicked synchronously, so addremparam has already made the sliders and logged
  // their connections when the next line runs.
  ws->fitw->addSliders->click();
  // With the field set to "2", two sliders are expected. ASSERT stops the test here, so the row
  // check below does not run against the wrong number of sliders and report a misleading
  // difference.
  ASSERT_EQ(ws->fit().psliders.size(), 2);
  // Each slider's value field sends its text as <value>, followed by a fixed index. The first
  // slider carries 0 and the second 1, so slider k reaches parameter k. Two fields with the same
  // index would show up as one doubled row and one lost row.
  EXPECT_EQ(compareRows(madeRows(ws->wiring, before), {"fitw.slval textChanged paramchanged <value>,0",
                                               "fitw.slval textChanged paramchanged <value>,1"})
                .toStdString(),
            "");
}

}  // namespace
}  // namespace kv

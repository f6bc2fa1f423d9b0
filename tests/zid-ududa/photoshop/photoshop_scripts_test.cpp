// The three editor scripts, filled by the link with hostile paths and names,
// run in a real ECMAScript engine (node) against a small stand-in of the
// editor's scripting objects that records every call.
#include "photoshop/photoshop_api.h"

#include "support/fake_script_host.h"
#include "support/text_file.h"

#include "hv/lut/lut_3dl.h"
#include "hv/lut/lut_file_common.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtEndian>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The editor's objects as far as the scripts use them. Every call that acts
// goes into `log`; the export writes a small file so that the link sees one.
// A script that runs inserted text as code calls pwned().
char const stub_source[] = R"JS(
'use strict';
const fs = require('fs');
const vm = require('vm');
const script = fs.readFileSync(process.argv[2], 'utf8');
const scene = JSON.parse(process.argv[3]);
const log = [];
function typeId(kind) { return function (id) { return kind + ':' + id; }; }
function ActionReference() { this.parts = []; }
['putClass', 'putEnumerated', 'putProperty', 'putIndex'].forEach(function (m) {
  ActionReference.prototype[m] = function () { this.parts.push([m].concat(Array.prototype.slice.call(arguments))); };
});
function ActionDescriptor() { this.items = []; }
['putReference', 'putClass', 'putObject', 'putEnumerated', 'putData', 'putInteger', 'putUnitDouble', 'putBoolean']
  .forEach(function (m) {
    ActionDescriptor.prototype[m] = function () {
      const args = Array.prototype.slice.call(arguments).map(function (a, i) {
        if (a instanceof ActionDescriptor) return { descriptor: a.items };
        if (a instanceof ActionReference) return { reference: a.parts };
        if (m === 'putData' && i === 1)
          return { base64: Buffer.from(a, 'latin1').toString('base64'), wide: /[^\u0000-\u00ff]/.test(a) };
        return a;
      });
      this.items.push([m].concat(args));
    };
  });
function File(path) { this.path = path; }
function UnitValue(px) { this.as = function (unit) { if (unit !== 'px') throw new Error('unit'); return px; }; }
function makeDocument(name, width, height, layers) {
  return {
    name: name, width: new UnitValue(width), height: new UnitValue(height), layers: { length: layers },
    duplicate: function (newName, merged) {
      log.push({ call: 'duplicate', of: name, name: newName, merged: merged });
      return makeDocument(newName, width, height, layers);
    },
    exportDocument: function (file, type, options) {
      log.push({ call: 'export', of: name, path: file.path, type: type, format: options.format, png8: options.PNG8,
                 profile: options.includeProfile, dialogs: app.displayDialogs });
      fs.writeFileSync(file.path, 'png');
    },
    close: function (how) { log.push({ call: 'close', of: name, how: how }); }
  };
}
const original = scene.documents ? makeDocument('original', scene.width, scene.height, scene.layers) : null;
let active = original;
const app = {
  documents: { length: scene.documents },
  displayDialogs: 'DialogModes.ALL',
  get activeDocument() { return active; },
  set activeDocument(d) { log.push({ call: 'activate', of: d.name }); active = d; },
  open: function (file) { log.push({ call: 'open', path: file.path, dialogs: app.displayDialogs }); }
};
const context = vm.createContext({
  app: app,
  DialogModes: { NO: 'DialogModes.NO', ALL: 'DialogModes.ALL' },
  SaveDocumentType: { PNG: 'SaveDocumentType.PNG' },
  ExportType: { SAVEFORWEB: 'ExportType.SAVEFORWEB' },
  SaveOptions: { DONOTSAVECHANGES: 'SaveOptions.DONOTSAVECHANGES' },
  ExportOptionsSaveForWeb: function () {},
  ActionDescriptor: ActionDescriptor, ActionReference: ActionReference, File: File,
  charIDToTypeID: typeId('char'), stringIDToTypeID: typeId('string'),
  executeAction: function (event, descriptor, mode) {
    log.push({ call: 'executeAction', event: event, descriptor: descriptor.items, mode: mode });
    if (event === 'char:Mk  ' && JSON.stringify(descriptor.items).indexOf('char:Dcmn') >= 0)
      active = makeDocument('from layers', scene.width, scene.height, 1);
  },
  executeActionGet: function (reference) {
    log.push({ call: 'executeActionGet', reference: reference.parts });
    return {
      hasKey: function (key) { return key === 'string:targetLayers' && scene.selected.length > 0; },
      getList: function () {
        return { count: scene.selected.length,
                 getReference: function (i) { return { getIndex: function () { return scene.selected[i]; } }; } };
      }
    };
  },
  pwned: function () { log.push({ call: 'pwned' }); }
});
let result;
try {
  result = String(vm.runInContext(script, context, { filename: 'editor.jsx' }));
} catch (e) {
  result = 'Error: ' + e.message;
}
process.stdout.write(JSON.stringify({ result: result, dialogs: app.displayDialogs, log: log }));
)JS";

// Hostile text: ends literals of either quote, breaks lines in every way
// ECMAScript knows, carries placeholders, escapes and a comment opener.
QString const hostile = QString("a\"b');pwned();('\\\"\");pwned();//\n") + QChar(0x2028) + QChar(0x2029)
    + "\r%1%2\\x41\\u0041*/ ü😀";

// Runs each script in node: it writes stub_source to stub.js and the script to sent.jsx in the
// test's folder, and passes the scene as compact JSON. Each call overwrites both files and answer,
// so only the last call's log can be read.
class node_editor : public hv::script_host {
public:
    node_editor(QString folder, QJsonObject scene)
        : folder_(std::move(folder))
        , scene_(std::move(scene))
    {
    }

    QString evaluate(QString const& script) override
    {
        QString const stub = folder_ + "/stub.js", sent = folder_ + "/sent.jsx";
        tw_test::write_text(stub, stub_source);
        tw_test::write_text(sent, script.toUtf8());
        QString const node = QStandardPaths::findExecutable("node");
        // Without node on the PATH the run fails here instead of hanging.
        EXPECT_FALSE(node.isEmpty()) << "nodejs is missing (scripts/packages-test.txt)";
        QProcess run;
        run.start(node, { stub, sent, QJsonDocument(scene_).toJson(QJsonDocument::Compact) });
        // Waits up to 60 seconds. A non-zero exit code prints node's stderr, which holds a stub
        // error.
        EXPECT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        // The stub's output is kept whole, so tests can read the log and the dialog mode left
        // behind as well as result, which is what the link sees.
        answer = QJsonDocument::fromJson(run.readAllStandardOutput()).object();
        return answer["result"].toString();
    }

    bool editor_available() const override { return true; }

    // Public so tests can inspect the last run after the link has returned.
    QJsonObject answer;

private:
    QString folder_;
    QJsonObject scene_;
};

// Members are built in order, so folder exists before the editor gets its path. They are destroyed
// in reverse order: the link deletes the editor before the folder goes away. editor stays a plain
// pointer into the host the link owns.
struct editor_run {
    QTemporaryDir folder;
    node_editor* editor;
    hv::photoshop_api link;

    explicit editor_run(QJsonObject scene = {})
        : editor(new node_editor(folder.path(), scene))
        , link(std::unique_ptr<hv::script_host>(editor))
    {
    }
    QJsonArray log() const { return editor->answer["log"].toArray(); }
    // One name per logged call. executeAction entries also carry their event, e.g. "executeAction
    // char:Mk  ".
    QStringList calls() const
    {
        QStringList names;
        for (auto const& entry : log()) {
            QJsonObject const e = entry.toObject();
            names << e["call"].toString() + (e.contains("event") ? " " + e["event"].toString() : QString());
        }
        return names;
    }
};

// The stub stores each putData value as base64 of its Latin-1 bytes, and sets wide when a
// character is above 255, since that character could not have stood for one byte.
QByteArray data_of(QJsonArray const& descriptor, QString const& key)
{
    for (auto const& item : descriptor) {
        QJsonArray const put = item.toArray();
        if (put[0] == "putData" && put[1] == key) {
            EXPECT_FALSE(put[2].toObject()["wide"].toBool()) << "a character above 255 in " << key.toStdString();
            return QByteArray::fromBase64(put[2].toObject()["base64"].toString().toLatin1());
        }
    }
    ADD_FAILURE() << "no data " << key.toStdString();
    return {};
}

TEST(photoshop_scripts, lut_becomes_a_colour_lookup_layer)
{
    editor_run run;
    hv::lut_rgba_variable lut(17, true);
    // One changed node makes the table differ from the one the constructor gives.
    lut.nodes[100][1] = 0.25f;
    lut.name = hostile.toStdString();
    ASSERT_TRUE(run.link.apply_lut(lut)) << run.editor->answer["result"].toString().toStdString();
    // Two actions: the first makes the adjustment layer, the second sets its lookup data on the
    // targeted layer.
    EXPECT_EQ(run.calls(), QStringList({ "executeAction char:Mk  ", "executeAction char:setd" }));
    QJsonObject const make = run.log()[0].toObject(), set = run.log()[1].toObject();
    // The make action runs with dialogs suppressed.
    EXPECT_EQ(make["mode"], "DialogModes.NO");
    EXPECT_EQ(QJsonDocument(make["descriptor"].toArray()).toJson(QJsonDocument::Compact),
        R"([["putReference","char:null",{"reference":[["putClass","char:AdjL"]]}],)"
        R"(["putObject","char:Usng","char:AdjL",{"descriptor":[["putClass","char:Type","string:colorLookup"]]}]])");
    QJsonArray const target = set["descriptor"].toArray()[0].toArray();
    EXPECT_EQ(QJsonDocument(target).toJson(QJsonDocument::Compact),
        R"(["putReference","char:null",{"reference":[["putEnumerated","char:AdjL","char:Ordn","char:Trgt"]]}])");
    QJsonArray const object = set["descriptor"].toArray()[1].toArray();
    EXPECT_EQ(object[1], "char:T   ");
    EXPECT_EQ(object[2], "string:colorLookup");
    QJsonArray const lookup = object[3].toObject()["descriptor"].toArray();
    EXPECT_EQ(QJsonDocument(lookup[0].toArray()).toJson(QJsonDocument::Compact),
        R"(["putEnumerated","string:lookupType","string:colorLookupType","string:3DLUT"])");
    EXPECT_EQ(QJsonDocument(lookup[2].toArray()).toJson(QJsonDocument::Compact),
        R"(["putEnumerated","string:LUTFormat","string:LUTFormatType","string:LUTFormat3DL"])");

    QTemporaryDir folder;
    QString const file = folder.filePath("named.3dl");
    ASSERT_TRUE(hv::save_lut_3dl_file(lut, file, "", ""));
    QByteArray expected = tw_test::file_contents(file);
    // The file's title comes from its name; the sent text is titled after the LUT.
    expected.replace("Title: named", "Title: " + hv::lut_header_text(hostile).toUtf8());
    EXPECT_EQ(data_of(lookup, "string:LUT3DFileData"), expected);
    QByteArray const profile = data_of(lookup, "string:profile");
    // "acsp" at offset 36 is the ICC header signature.
    EXPECT_EQ(profile.mid(36, 4), "acsp");
    ASSERT_GT(profile.size(), 128);
    // The size field in the first four big-endian bytes equals the byte count received, so each
    // profile byte came as exactly one character.
    EXPECT_EQ(qFromBigEndian<quint32>(profile.constData()), quint32(profile.size()))
        << "one character per byte of the profile";
}

TEST(photoshop_scripts, open_receives_the_path_as_one_string)
{
    editor_run run;
    QString const path = "/tmp/" + hostile + ".png";
    EXPECT_TRUE(run.link.load_document(path));
    ASSERT_EQ(run.calls(), QStringList({ "open" }));
    EXPECT_EQ(run.log()[0].toObject()["path"].toString(), path);
    EXPECT_EQ(run.log()[0].toObject()["dialogs"], "DialogModes.NO");
    // The script sets DialogModes.NO for the open and puts back the user's mode afterwards.
    EXPECT_EQ(run.editor->answer["dialogs"], "DialogModes.ALL") << "the user's dialog mode comes back";
}

// One export scenario: scene sizes, layer count and selected layer indexes for the stub, the
// resolution asked for, the calls expected and the key the resize uses.
struct export_case {
    char const* name;
    int documents, width, height, layers;
    QJsonArray selected;
    hv::photoshop_api::ImageResolution resolution;
    QStringList calls;
    char const* resize_key; // null: no resize
};

TEST(photoshop_scripts, export_copies_resizes_and_restores)
{
    // The exported file is named after the application.
    struct application_name {
        QString const before = QCoreApplication::applicationName();
        // Slashes are removed from the name because it becomes part of a file name; the destructor
        // restores the old name for later tests.
        application_name() { QCoreApplication::setApplicationName("Tone wright " + QString(hostile).remove('/')); }
        ~application_name() { QCoreApplication::setApplicationName(before); }
    } const named;
    export_case const cases[] = {
        { "one layer, large, reduced", 1, 4000, 3000, 1, {}, hv::photoshop_api::reduced,
            { "duplicate", "executeAction char:ImgS", "export", "close", "activate" }, "char:Wdth" },
        { "portrait, reduced", 1, 1800, 2400, 1, {}, hv::photoshop_api::reduced,
            { "duplicate", "executeAction char:ImgS", "export", "close", "activate" }, "char:Hght" },
        { "small, reduced", 1, 1500, 1200, 1, {}, hv::photoshop_api::reduced,
            { "duplicate", "export", "close", "activate" }, nullptr },
        { "large, full resolution", 1, 4000, 3000, 1, {}, hv::photoshop_api::full,
            { "duplicate", "export", "close", "activate" }, nullptr },
        { "layers selected", 1, 800, 600, 3, { 2, 3 }, hv::photoshop_api::full,
            { "executeActionGet", "executeAction char:Mk  ", "export", "close", "activate" }, nullptr },
        { "several layers, none selected", 1, 800, 600, 3, {}, hv::photoshop_api::full,
            { "executeActionGet", "duplicate", "export", "close", "activate" }, nullptr },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        editor_run run(QJsonObject { { "documents", c.documents }, { "width", c.width }, { "height", c.height },
            { "layers", c.layers }, { "selected", c.selected } });
        QString const path = run.link.save_active_layer(c.resolution);
        ASSERT_FALSE(path.isEmpty()) << run.editor->answer["result"].toString().toStdString();
        // The space in the application name becomes a hyphen in the file name, while the quote
        // that follows is kept.
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith("Tone-wright-" + hostile.left(3)));
        EXPECT_EQ(run.calls(), c.calls);
        for (auto const& entry : run.log()) {
            QJsonObject const e = entry.toObject();
            if (e["call"] == "export") {
                EXPECT_EQ(e["path"].toString(), path);
                EXPECT_EQ(e["format"], "SaveDocumentType.PNG");
                EXPECT_EQ(e["png8"], false);
                EXPECT_EQ(e["profile"], true);
                EXPECT_EQ(e["dialogs"], "DialogModes.NO");
            }
            if (e["call"] == "duplicate") {
                EXPECT_EQ(e["name"], "hv_temp");
                EXPECT_EQ(e["merged"], false);
            }
            if (e["call"] == "close") {
                EXPECT_EQ(e["how"], "SaveOptions.DONOTSAVECHANGES");
            }
            if (e["call"] == "activate") {
                EXPECT_EQ(e["of"], "original");
            }
            if (e["event"] == "char:ImgS") {
                EXPECT_EQ(QJsonDocument(e["descriptor"].toArray()).toJson(QJsonDocument::Compact),
                    QString(R"([["putUnitDouble","%1","char:#Pxl",2000],["putBoolean","string:scaleStyles",true],)"
                            R"(["putBoolean","char:CnsP",true],["putEnumerated","char:Intr","char:Intp","char:Blnr"]])")
                        .arg(c.resize_key)
                        .toUtf8());
            }
            if (e["event"] == "char:Mk  ") {
                EXPECT_EQ(QJsonDocument(e["descriptor"].toArray()).toJson(QJsonDocument::Compact),
                    R"([["putReference","char:null",{"reference":[["putClass","char:Dcmn"]]}],)"
                    R"(["putReference","char:Usng",{"reference":[["putEnumerated","char:Lyr ","char:Ordn","char:Trgt"]]}],)"
                    R"(["putInteger","char:Vrsn",5]])");
            }
        }
        // Every path through the export puts the user's dialog mode back.
        EXPECT_EQ(run.editor->answer["dialogs"], "DialogModes.ALL");
        QFile::remove(path);
    }
}

TEST(photoshop_scripts, export_without_document_answers_no_document)
{
    editor_run run(QJsonObject { { "documents", 0 }, { "selected", QJsonArray() } });
    // With no document open, the script answers "No document" before any call, and the link
    // returns no path.
    EXPECT_EQ(run.link.save_active_layer(hv::photoshop_api::reduced), "");
    EXPECT_EQ(run.editor->answer["result"].toString(), "No document");
    EXPECT_TRUE(run.calls().isEmpty());
}

} // namespace

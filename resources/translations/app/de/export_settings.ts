<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>MainWindow</name>
    <message>
        <source>Replace LUT files</source>
        <translation>LUT-Dateien ersetzen</translation>
    </message>
    <message>
        <source>These files exist already:
%1

Do you want to replace them?</source>
        <translation>Diese Dateien gibt es bereits:
%1

Möchten Sie sie ersetzen?</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Ersetzen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>LUT export</source>
        <translation>LUT-Export</translation>
    </message>
    <message>
        <source>No source image is loaded. Load a source image to export its look.</source>
        <translation>Es ist kein Quellbild geladen. Laden Sie ein Quellbild, um seinen Look zu exportieren.</translation>
    </message>
    <message>
        <source>Save LUT</source>
        <translation>LUT speichern</translation>
    </message>
    <message>
        <source>These LUT files could not be written:
%1</source>
        <translation>Diese LUT-Dateien konnten nicht geschrieben werden:
%1</translation>
    </message>
    <message>
        <source>Export preview</source>
        <translation>Vorschau exportieren</translation>
    </message>
    <message>
        <source>Saving the graded image</source>
        <translation>Speichern des bearbeiteten Bildes</translation>
    </message>
    <message>
        <source>The graded image could not be written:
%1</source>
        <translation>Das bearbeitete Bild konnte nicht geschrieben werden:
%1</translation>
    </message>
    <message>
        <source>The graded image was saved without its metadata:
%1</source>
        <translation>Das bearbeitete Bild wurde ohne seine Metadaten gespeichert:
%1</translation>
    </message>
    <message>
        <source>Format (%1/%2): %3</source>
        <translation>Format (%1/%2): %3</translation>
    </message>
</context>
<context>
    <name>dialog_settings</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Export Options</source>
        <translation>Exportoptionen</translation>
    </message>
    <message>
        <source>3dl</source>
        <translation>3dl</translation>
    </message>
    <message>
        <source>cube 17</source>
        <translation>cube 17</translation>
    </message>
    <message>
        <source>cube 32</source>
        <translation>cube 32</translation>
    </message>
    <message>
        <source>mga</source>
        <translation>mga</translation>
    </message>
    <message>
        <source>Fernwick</source>
        <translation>Fernwick</translation>
    </message>
    <message>
        <source>Source and Target image will be converted to this colorspace so that LUTs applied to viedos or images with this color profile have the same effect as the Tonewright preview function.</source>
        <translation>Quell- und Zielbild werden in diesen Farbraum konvertiert, damit LUTs, die auf Videos oder Bilder mit diesem Farbprofil angewendet werden, dieselbe Wirkung haben wie die Vorschau von Tonewright.</translation>
    </message>
    <message>
        <source>Working Colorspace</source>
        <translation>Arbeitsfarbraum</translation>
    </message>
    <message>
        <source>Don&apos;t convert</source>
        <translation>Nicht konvertieren</translation>
    </message>
    <message>
        <source>Photoshop Version</source>
        <translation>Photoshop-Version</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
</context>
</TS>

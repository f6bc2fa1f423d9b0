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
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 ist bereits vorhanden.
Möchten Sie die Datei ersetzen?</translation>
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
        <source>The file name has no extension to choose the file type by.</source>
        <translation>Der Dateiname hat keine Endung, nach der sich der Dateityp wählen ließe.</translation>
    </message>
    <message>
        <source>The extension &quot;%1&quot; names no file type the image can be saved as.</source>
        <translation>Die Endung „%1“ bezeichnet keinen Dateityp, in dem das Bild gespeichert werden kann.</translation>
    </message>
    <message>
        <source>The name leads to a folder or a device, not to a file.</source>
        <translation>Der Name führt zu einem Ordner oder einem Gerät, nicht zu einer Datei.</translation>
    </message>
    <message>
        <source>The folder is not writable.</source>
        <translation>In den Ordner kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The existing file is not writable.</source>
        <translation>Die vorhandene Datei kann nicht überschrieben werden.</translation>
    </message>
    <message>
        <source>There is no image to save.</source>
        <translation>Es gibt kein Bild zum Speichern.</translation>
    </message>
    <message>
        <source>The disk is full.</source>
        <translation>Der Datenträger ist voll.</translation>
    </message>
    <message>
        <source>The metadata could not be written into the file.</source>
        <translation>Die Metadaten konnten nicht in die Datei geschrieben werden.</translation>
    </message>
    <message>
        <source>The image could not be encoded in this file type.</source>
        <translation>Das Bild konnte nicht in diesem Dateityp kodiert werden.</translation>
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

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>MainWindow</name>
    <message>
        <source>No image editor is available on this system to exchange images and LUTs with.</source>
        <translation>Auf diesem System gibt es kein Bildbearbeitungsprogramm, mit dem Bilder und LUTs ausgetauscht werden können.</translation>
    </message>
    <message>
        <source>Loading source image</source>
        <translation>Quellbild wird geladen</translation>
    </message>
    <message>
        <source>Loading from Adobe Photoshop failed</source>
        <translation>Laden aus Adobe Photoshop fehlgeschlagen</translation>
    </message>
    <message>
        <source>Failed to load a source image from Adobe Photoshop.
Please make sure Adobe Photoshop is running and a document is open.%1</source>
        <translation>Das Quellbild konnte nicht aus Adobe Photoshop geladen werden.
Bitte stellen Sie sicher, dass Adobe Photoshop läuft und ein Dokument geöffnet ist.%1</translation>
    </message>
    <message>
        <source>Loading target image</source>
        <translation>Zielbild wird geladen</translation>
    </message>
    <message>
        <source>Failed to load a target image from Adobe Photoshop.
Please make sure Adobe Photoshop is running and a document is open.%1</source>
        <translation>Das Zielbild konnte nicht aus Adobe Photoshop geladen werden.
Bitte stellen Sie sicher, dass Adobe Photoshop läuft und ein Dokument geöffnet ist.%1</translation>
    </message>
    <message>
        <source>No source image</source>
        <translation>Kein Quellbild</translation>
    </message>
    <message>
        <source>No source image is loaded. Load a source image to send its look to Adobe Photoshop.</source>
        <translation>Es ist kein Quellbild geladen. Laden Sie ein Quellbild, um seinen Look an Adobe Photoshop zu senden.</translation>
    </message>
    <message>
        <source>Sending LUT</source>
        <translation>LUT wird gesendet</translation>
    </message>
    <message>
        <source>Sending LUT to Adobe Photoshop failed</source>
        <translation>Senden der LUT an Adobe Photoshop fehlgeschlagen</translation>
    </message>
    <message>
        <source>Failed to send the current LUT to Adobe Photoshop.
Please make sure Photoshop is running and a document is open.%1</source>
        <translation>Die aktuelle LUT konnte nicht an Adobe Photoshop gesendet werden.
Bitte stellen Sie sicher, dass Photoshop läuft und ein Dokument geöffnet ist.%1</translation>
    </message>
    <message>
        <source>Sending graded image to Photoshop</source>
        <translation>Bearbeitetes Bild wird an Photoshop gesendet</translation>
    </message>
    <message>
        <source>Sending to Adobe Photoshop failed</source>
        <translation>Senden an Adobe Photoshop fehlgeschlagen</translation>
    </message>
    <message>
        <source>Failed to send the graded image to Adobe Photoshop.
Please make sure Adobe Photoshop is running.%1</source>
        <translation>Das bearbeitete Bild konnte nicht an Adobe Photoshop gesendet werden.
Bitte stellen Sie sicher, dass Adobe Photoshop läuft.%1</translation>
    </message>
    <message>
        <source>

Please also check in &quot;System Settings&quot; → &quot;Privacy &amp; Security&quot; → &quot;Automation&quot; that Tonewright.app is allowed to control Photoshop.</source>
        <translation>

Bitte prüfen Sie außerdem unter &quot;Systemeinstellungen&quot; → &quot;Datenschutz &amp; Sicherheit&quot; → &quot;Automation&quot;, ob Tonewright.app Photoshop steuern darf.</translation>
    </message>
    <message>
        <source>Select LUT</source>
        <translation>LUT auswählen</translation>
    </message>
    <message>
        <source>3dl LUTs(*.3dl)</source>
        <translation>3dl-LUTs(*.3dl)</translation>
    </message>
    <message>
        <source>Select Mask</source>
        <translation>Maske auswählen</translation>
    </message>
    <message>
        <source>Images (*.jpg *.jpeg *.png)</source>
        <translation>Bilder (*.jpg *.jpeg *.png)</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>MainWindow</name>
    <message>
        <source>Exporting LUTs</source>
        <translation>LUTs werden exportiert</translation>
    </message>
    <message>
        <source>Waiting for Photoshop</source>
        <translation>Warte auf Photoshop</translation>
    </message>
    <message>
        <source>No Source Image Loaded</source>
        <translation>Kein Quellbild geladen</translation>
    </message>
    <message>
        <source>No Target Image Loaded</source>
        <translation>Kein Zielbild geladen</translation>
    </message>
    <message>
        <source>Show settings dialog</source>
        <translation>Einstellungen anzeigen</translation>
    </message>
    <message>
        <source>Show information about this program</source>
        <translation>Informationen über dieses Programm anzeigen</translation>
    </message>
    <message>
        <source>Display the help page for this program</source>
        <translation>Hilfeseite zu diesem Programm anzeigen</translation>
    </message>
    <message>
        <source>Load image from clipboard</source>
        <translation>Bild aus der Zwischenablage laden</translation>
    </message>
    <message>
        <source>Load image from Adobe Photoshop</source>
        <translation>Bild aus Adobe Photoshop laden</translation>
    </message>
    <message>
        <source>Load previous image</source>
        <translation>Vorheriges Bild laden</translation>
    </message>
    <message>
        <source>Load image</source>
        <translation>Bild laden</translation>
    </message>
    <message>
        <source>Load next image</source>
        <translation>Nächstes Bild laden</translation>
    </message>
    <message>
        <source>Save graded image</source>
        <translation>Bearbeitetes Bild speichern</translation>
    </message>
    <message>
        <source>Send graded image to Adobe Photoshop</source>
        <translation>Bearbeitetes Bild an Adobe Photoshop senden</translation>
    </message>
    <message>
        <source>Click and hold to show original instead of graded image</source>
        <translation>Klicken und halten, um statt des bearbeiteten Bildes das Original zu zeigen</translation>
    </message>
</context>
</TS>

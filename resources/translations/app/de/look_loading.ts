<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>MainWindow</name>
    <message>
        <source>Color Tint</source>
        <translation>Farbton</translation>
    </message>
    <message>
        <source>This adjusts the strength of the tint which is calculated from the source image.</source>
        <translation>Hiermit stellen Sie die Stärke des Farbtons ein, der aus dem Quellbild berechnet wird.</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Kein</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Leicht</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Mittel</translation>
    </message>
    <message>
        <source>Heavy</source>
        <translation>Stark</translation>
    </message>
    <message>
        <source>Exclude Skin Tones from Tint Color Calculation</source>
        <translation>Hauttöne von der Farbtonberechnung ausschließen</translation>
    </message>
    <message>
        <source>Especially with Teal &amp; Orange looks areas with the same lightness can have opposing hues. The hues would cancel out each other when calculating the look.
It is recommended that you exclude the skin tones from the calculation and restore them in the target image with the &quot;Protect Skin Tones&quot; and &quot;Boost Skin Tones&quot; sliders.</source>
        <translation>Besonders bei Teal-&amp;-Orange-Looks können Bereiche gleicher Helligkeit gegensätzliche Farbtöne haben. Bei der Berechnung des Looks würden sich diese Farbtöne gegenseitig aufheben.
Es wird empfohlen, die Hauttöne von der Berechnung auszuschließen und sie im Zielbild mit den Reglern „Hauttöne schützen“ und „Hauttöne verstärken“ wiederherzustellen.</translation>
    </message>
    <message>
        <source>Protect Skin Tones</source>
        <translation>Hauttöne schützen</translation>
    </message>
    <message>
        <source>Tinted skin tones can look unnatural and are not wanted in some cases. With this slider you can remove unwanted tinting in the skin tone range.</source>
        <translation>Eingefärbte Hauttöne können unnatürlich wirken und sind manchmal unerwünscht. Mit diesem Regler entfernen Sie unerwünschte Einfärbungen im Bereich der Hauttöne.</translation>
    </message>
    <message>
        <source>0%</source>
        <translation>0 %</translation>
    </message>
    <message>
        <source>100%</source>
        <translation>100 %</translation>
    </message>
    <message>
        <source>Boost Skin Tones</source>
        <translation>Hauttöne verstärken</translation>
    </message>
    <message>
        <source>Especially with Teal &amp; Orange looks it is often desirable to boost skin tones to create a better color contrast with the blue-green hues.</source>
        <translation>Besonders bei Teal-&amp;-Orange-Looks ist es oft wünschenswert, die Hauttöne zu verstärken, um einen besseren Farbkontrast zu den blaugrünen Tönen zu erzielen.</translation>
    </message>
    <message>
        <source>Protect Contrasts</source>
        <translation>Kontraste schützen</translation>
    </message>
    <message>
        <source>If the black- and white-points of the source image are not at 0% and 100% the reduced contrast range will be transferred to the target image. With this slider you can protect the contrasts.
0%: Contrasts of the source image will be fully transferred.
100%: No contrast changes in the target image.
&gt;100%: Contrasts in the target image will be boosted independently of the source image.</source>
        <translation>Liegen Schwarz- und Weißpunkt des Quellbilds nicht bei 0 % und 100 %, wird der verringerte Kontrastumfang auf das Zielbild übertragen. Mit diesem Regler schützen Sie die Kontraste.
0 %: Die Kontraste des Quellbilds werden vollständig übertragen.
100 %: Keine Kontraständerung im Zielbild.
&gt;100 %: Die Kontraste im Zielbild werden unabhängig vom Quellbild verstärkt.</translation>
    </message>
    <message>
        <source>Boost</source>
        <translation>Verstärken</translation>
    </message>
    <message>
        <source>Protect Saturated Colors</source>
        <translation>Gesättigte Farben schützen</translation>
    </message>
    <message>
        <source>This prevents highly saturated colors being affected by the look of the source image.</source>
        <translation>Dies verhindert, dass stark gesättigte Farben vom Look des Quellbilds verändert werden.</translation>
    </message>
    <message>
        <source>One Color Look</source>
        <translation>Einfarbiger Look</translation>
    </message>
    <message>
        <source>Different image areas will be tinted according to the colors in the source image.
The One Color Look only tints the image in the primary color of the source image (except colors affected by the skin tone sliders if enabled).</source>
        <translation>Verschiedene Bildbereiche werden entsprechend den Farben im Quellbild eingefärbt.
Der einfarbige Look färbt das Bild nur in der Hauptfarbe des Quellbilds ein (ausgenommen die Farben, die von den Hautton-Reglern erfasst werden, sofern diese aktiv sind).</translation>
    </message>
    <message>
        <source>Export LUT</source>
        <translation>LUT exportieren</translation>
    </message>
    <message>
        <source>Exports the LUT in the formats selected in the settings dialog.</source>
        <translation>Exportiert die LUT in den Formaten, die im Einstellungsdialog ausgewählt sind.</translation>
    </message>
    <message>
        <source>LUT → Photoshop</source>
        <translation>LUT → Photoshop</translation>
    </message>
    <message>
        <source>Applies the current LUT as a &quot;Color Lookup&quot; layer in Adobe Photoshop.</source>
        <translation>Wendet die aktuelle LUT als Ebene „Color Lookup“ in Adobe Photoshop an.</translation>
    </message>
    <message>
        <source>Select %1 to open</source>
        <translation>%1 zum Öffnen auswählen</translation>
    </message>
    <message>
        <source>Source Image</source>
        <translation>Quellbild</translation>
    </message>
    <message>
        <source>Target Image</source>
        <translation>Zielbild</translation>
    </message>
    <message>
        <source>Unsupported clipboard contents</source>
        <translation>Nicht unterstützter Inhalt der Zwischenablage</translation>
    </message>
    <message>
        <source>The contens of your clipboard can't be processed by Tonewright.
Only images and local files are supported.</source>
        <translation>Der Inhalt Ihrer Zwischenablage kann von Tonewright nicht verarbeitet werden.
Nur Bilder und lokale Dateien werden unterstützt.</translation>
    </message>
    <message>
        <source>The file is empty.</source>
        <translation>Die Datei ist leer.</translation>
    </message>
    <message>
        <source>The file is not an image.</source>
        <translation>Die Datei ist kein Bild.</translation>
    </message>
    <message>
        <source>Its image format is not supported.</source>
        <translation>Das Bildformat der Datei wird nicht unterstützt.</translation>
    </message>
    <message>
        <source>The file is damaged.</source>
        <translation>Die Datei ist beschädigt.</translation>
    </message>
    <message>
        <source>The program&apos;s image decoder is missing or broken: reinstall Tonewright.</source>
        <translation>Der Bilddecoder des Programms fehlt oder ist defekt: Installieren Sie Tonewright neu.</translation>
    </message>
    <message>
        <source>The system forbids this program to read its image decoder&apos;s memory, so no image can be opened.</source>
        <translation>Das System verbietet diesem Programm, den Speicher seines Bilddecoders zu lesen, daher kann kein Bild geöffnet werden.</translation>
    </message>
    <message>
        <source>The reason is this system&apos;s setting kernel.yama.ptrace_scope, which is 2. An administrator can lower it to 1 with this command:
%1
To keep it at 1 after the computer restarts, the administrator also runs:
%2</source>
        <translation>Der Grund ist die Einstellung kernel.yama.ptrace_scope dieses Systems, die auf 2 steht. Ein Administrator kann sie mit diesem Befehl auf 1 senken:
%1
Damit sie auch nach einem Neustart des Computers auf 1 bleibt, führt der Administrator außerdem aus:
%2</translation>
    </message>
    <message>
        <source>The reason is this system&apos;s setting kernel.yama.ptrace_scope, which is 3: it cannot be lowered while the computer runs. An administrator must run this command and then restart the computer:
%1</source>
        <translation>Der Grund ist die Einstellung kernel.yama.ptrace_scope dieses Systems, die auf 3 steht: Sie lässt sich nicht senken, solange der Computer läuft. Ein Administrator muss diesen Befehl ausführen und dann den Computer neu starten:
%1</translation>
    </message>
    <message>
        <source>This system&apos;s setting kernel.yama.ptrace_scope is %1, which allows it.</source>
        <translation>Die Einstellung kernel.yama.ptrace_scope dieses Systems steht auf %1 und erlaubt es.</translation>
    </message>
    <message>
        <source>This system has no setting kernel.yama.ptrace_scope.</source>
        <translation>Dieses System hat keine Einstellung kernel.yama.ptrace_scope.</translation>
    </message>
    <message>
        <source>So a security profile of the container or system the program runs in (seccomp, AppArmor or SELinux) denies the program the system call process_vm_readv. An administrator must allow that call in the profile.</source>
        <translation>Also verweigert ein Sicherheitsprofil des Containers oder Systems, in dem das Programm läuft (seccomp, AppArmor oder SELinux), dem Programm den Systemaufruf process_vm_readv. Ein Administrator muss diesen Aufruf im Profil erlauben.</translation>
    </message>
    <message>
        <source>The image is too large for the memory of this computer.</source>
        <translation>Das Bild ist zu groß für den Arbeitsspeicher dieses Computers.</translation>
    </message>
    <message>
        <source>The name leads to a folder, not to a file.</source>
        <translation>Der Name führt zu einem Ordner, nicht zu einer Datei.</translation>
    </message>
    <message>
        <source>The file cannot be read.</source>
        <translation>Die Datei kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Cannot open image</source>
        <translation>Bild kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>&quot;%1&quot; could not be opened.
%2</source>
        <translation>„%1“ konnte nicht geöffnet werden.
%2</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it">
<context>
    <name>QObject</name>
    <message>
        <source>Help page</source>
        <translation>Pagina della guida</translation>
    </message>
    <message>
        <source>No program to show the help page was found. The page is here:
%1</source>
        <translation>Non è stato trovato alcun programma per mostrare la pagina della guida. La pagina si trova qui:
%1</translation>
    </message>
    <message>
        <source>Application language changed</source>
        <translation>Lingua dell&apos;applicazione cambiata</translation>
    </message>
    <message>
        <source>The application language has been changed.
The application needs to be restarted to use the new language.</source>
        <translation>La lingua dell&apos;applicazione è stata cambiata.
È necessario riavviare l&apos;applicazione per usare la nuova lingua.</translation>
    </message>
    <message>
        <source>Continue working</source>
        <translation>Continua a lavorare</translation>
    </message>
    <message>
        <source>Quit now</source>
        <translation>Esci ora</translation>
    </message>
    <message>
        <source>Fatal error</source>
        <translation>Errore irreversibile</translation>
    </message>
    <message>
        <source>%1 encountered a fatal error and must be terminated:
%2</source>
        <translation>%1 ha riscontrato un errore irreversibile e deve essere chiuso:
%2</translation>
    </message>
    <message>
        <source>There seems to be not enough usable memory.
You can work with smaller images or use a 64-bit version of this program to avoid this problem. %1 %2</source>
        <translation>Sembra che la memoria utilizzabile non sia sufficiente.
Puoi lavorare con immagini più piccole o usare una versione a 64 bit di questo programma per evitare il problema. %1 %2</translation>
    </message>
    <message>
        <source>Out Of Memory while creating an image.</source>
        <translation>Memoria esaurita durante la creazione di un&apos;immagine.</translation>
    </message>
    <message>
        <source>Non-Raw Image Files</source>
        <translation>File immagine (non Raw)</translation>
    </message>
</context>
<context>
    <name>hv::application_log</name>
    <message>
        <source>Failed to save application logs</source>
        <translation>Impossibile salvare i registri dell&apos;applicazione</translation>
    </message>
    <message>
        <source>Can&apos;t save the application logs to
%1

You might not have write permission or the disk might be full.</source>
        <translation>Impossibile salvare i registri dell&apos;applicazione in
%1

Potresti non avere i permessi di scrittura oppure il disco potrebbe essere pieno.</translation>
    </message>
    <message>
        <source>Failed to write the complete application logs to
%1

Could only write %2/%3 bytes. The disk might be full.</source>
        <translation>Impossibile scrivere completamente i registri dell&apos;applicazione in
%1

È stato possibile scrivere solo %2/%3 byte. Il disco potrebbe essere pieno.</translation>
    </message>
    <message>
        <source>Save to disk</source>
        <translation>Salva su disco</translation>
    </message>
    <message>
        <source>Clear log</source>
        <translation>Cancella registro</translation>
    </message>
    <message>
        <source>Network report</source>
        <translation>Rapporto di rete</translation>
    </message>
    <message>
        <source>Application Log</source>
        <translation>Registro dell&apos;applicazione</translation>
    </message>
    <message>
        <source>Application logs saved</source>
        <translation>Registri dell&apos;applicazione salvati</translation>
    </message>
    <message>
        <source>The application logs were saved to
%1</source>
        <translation>I registri dell&apos;applicazione sono stati salvati in
%1</translation>
    </message>
    <message>
        <source>Clear application logs</source>
        <translation>Cancella i registri dell&apos;applicazione</translation>
    </message>
    <message>
        <source>Do you really want to clear the application logs?</source>
        <translation>Vuoi davvero cancellare i registri dell&apos;applicazione?</translation>
    </message>
</context>
<context>
    <name>hv::dialog_3rd_part_lib_info</name>
    <message>
        <source>About 3rd party libraries</source>
        <translation>Informazioni sulle librerie di terze parti</translation>
    </message>
    <message>
        <source>%1 uses the following open source and/or 3rd party libraries:</source>
        <translation>%1 utilizza le seguenti librerie open source e/o di terze parti:</translation>
    </message>
    <message>
        <source>This software dynamically links to Qt which is licensed under the LGPL license.
The source code of the Qt SDK can be found at https://download.qt.io/archive/qt/</source>
        <translation>Questo software è collegato dinamicamente a Qt, distribuito con licenza LGPL.
Il codice sorgente dell’SDK di Qt si trova all’indirizzo https://download.qt.io/archive/qt/</translation>
    </message>
</context>
<context>
    <name>hv::dialog_about</name>
    <message>
        <source>About</source>
        <translation>Informazioni</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Versione:</translation>
    </message>
    <message>
        <source>Webseite:</source>
        <translation>Sito web:</translation>
    </message>
    <message>
        <source>Click here for 3rd party library information</source>
        <translation>Fai clic qui per le informazioni sulle librerie di terze parti</translation>
    </message>
    <message>
        <source>© %1 Halvern. All rights reserved.</source>
        <translation>© %1 Halvern. Tutti i diritti riservati.</translation>
    </message>
</context>
</TS>

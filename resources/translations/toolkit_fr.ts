<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>QObject</name>
    <message>
        <source>Help page</source>
        <translation>Page d'aide</translation>
    </message>
    <message>
        <source>No program to show the help page was found. The page is here:
%1</source>
        <translation>Aucun programme permettant d'afficher la page d'aide n'a été trouvé. La page se trouve ici :
%1</translation>
    </message>
    <message>
        <source>Application language changed</source>
        <translation>Langue de l&apos;application modifiée</translation>
    </message>
    <message>
        <source>The application language has been changed.
The application needs to be restarted to use the new language.</source>
        <translation>La langue de l&apos;application a été modifiée.
L&apos;application doit être redémarrée pour utiliser la nouvelle langue.</translation>
    </message>
    <message>
        <source>Continue working</source>
        <translation>Continuer à travailler</translation>
    </message>
    <message>
        <source>Quit now</source>
        <translation>Quitter maintenant</translation>
    </message>
    <message>
        <source>Fatal error</source>
        <translation>Erreur fatale</translation>
    </message>
    <message>
        <source>%1 encountered a fatal error and must be terminated:
%2</source>
        <translation>%1 a rencontré une erreur fatale et doit être arrêté :
%2</translation>
    </message>
    <message>
        <source>There seems to be not enough usable memory.
You can work with smaller images or use a 64-bit version of this program to avoid this problem. %1 %2</source>
        <translation>Il semble que la mémoire utilisable soit insuffisante.
Vous pouvez travailler avec des images plus petites ou utiliser une version 64 bits de ce programme pour éviter ce problème. %1 %2</translation>
    </message>
    <message>
        <source>Out Of Memory while creating an image.</source>
        <translation>Mémoire insuffisante lors de la création d&apos;une image.</translation>
    </message>
    <message>
        <source>Non-Raw Image Files</source>
        <translation>Fichiers image (hors Raw)</translation>
    </message>
</context>
<context>
    <name>hv::application_log</name>
    <message>
        <source>Failed to save application logs</source>
        <translation>Échec de l&apos;enregistrement des journaux de l&apos;application</translation>
    </message>
    <message>
        <source>Can&apos;t save the application logs to
%1

You might not have write permission or the disk might be full.</source>
        <translation>Impossible d&apos;enregistrer les journaux de l&apos;application dans
%1

Vous n&apos;avez peut-être pas l&apos;autorisation d&apos;écrire, ou le disque est peut-être plein.</translation>
    </message>
    <message>
        <source>Failed to write the complete application logs to
%1

Could only write %2/%3 bytes. The disk might be full.</source>
        <translation>Impossible d&apos;écrire entièrement les journaux de l&apos;application dans
%1

Seuls %2/%3 octets ont pu être écrits. Le disque est peut-être plein.</translation>
    </message>
    <message>
        <source>Save to disk</source>
        <translation>Enregistrer sur le disque</translation>
    </message>
    <message>
        <source>Clear log</source>
        <translation>Effacer le journal</translation>
    </message>
    <message>
        <source>Network report</source>
        <translation>Rapport réseau</translation>
    </message>
    <message>
        <source>Application Log</source>
        <translation>Journal de l&apos;application</translation>
    </message>
    <message>
        <source>Application logs saved</source>
        <translation>Journaux de l&apos;application enregistrés</translation>
    </message>
    <message>
        <source>The application logs were saved to
%1</source>
        <translation>Les journaux de l&apos;application ont été enregistrés dans
%1</translation>
    </message>
    <message>
        <source>Clear application logs</source>
        <translation>Effacer les journaux de l&apos;application</translation>
    </message>
    <message>
        <source>Do you really want to clear the application logs?</source>
        <translation>Voulez-vous vraiment effacer les journaux de l&apos;application ?</translation>
    </message>
</context>
<context>
    <name>hv::dialog_3rd_part_lib_info</name>
    <message>
        <source>About 3rd party libraries</source>
        <translation>À propos des bibliothèques tierces</translation>
    </message>
    <message>
        <source>%1 uses the following open source and/or 3rd party libraries:</source>
        <translation>%1 utilise les bibliothèques open source et/ou tierces suivantes :</translation>
    </message>
    <message>
        <source>This software dynamically links to Qt which is licensed under the LGPL license.
The source code of the Qt SDK can be found at https://download.qt.io/archive/qt/</source>
        <translation>Ce logiciel est lié dynamiquement à Qt, distribué sous la licence LGPL.
Le code source du SDK Qt se trouve à l’adresse https://download.qt.io/archive/qt/</translation>
    </message>
</context>
<context>
    <name>hv::dialog_about</name>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version :</translation>
    </message>
    <message>
        <source>Webseite:</source>
        <translation>Site web :</translation>
    </message>
    <message>
        <source>Click here for 3rd party library information</source>
        <translation>Cliquez ici pour les informations sur les bibliothèques tierces</translation>
    </message>
    <message>
        <source>© %1 Halvern. All rights reserved.</source>
        <translation>© %1 Halvern. Tous droits réservés.</translation>
    </message>
</context>
</TS>

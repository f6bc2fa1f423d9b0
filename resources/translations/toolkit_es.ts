<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>QObject</name>
    <message>
        <source>Help page</source>
        <translation>Página de ayuda</translation>
    </message>
    <message>
        <source>No program to show the help page was found. The page is here:
%1</source>
        <translation>No se ha encontrado ningún programa para mostrar la página de ayuda. La página está aquí:
%1</translation>
    </message>
    <message>
        <source>Application language changed</source>
        <translation>Idioma de la aplicación cambiado</translation>
    </message>
    <message>
        <source>The application language has been changed.
The application needs to be restarted to use the new language.</source>
        <translation>Se ha cambiado el idioma de la aplicación.
Es necesario reiniciar la aplicación para usar el nuevo idioma.</translation>
    </message>
    <message>
        <source>Continue working</source>
        <translation>Seguir trabajando</translation>
    </message>
    <message>
        <source>Quit now</source>
        <translation>Salir ahora</translation>
    </message>
    <message>
        <source>Fatal error</source>
        <translation>Error grave</translation>
    </message>
    <message>
        <source>%1 encountered a fatal error and must be terminated:
%2</source>
        <translation>%1 ha encontrado un error grave y debe cerrarse:
%2</translation>
    </message>
    <message>
        <source>There seems to be not enough usable memory.
You can work with smaller images or use a 64-bit version of this program to avoid this problem. %1 %2</source>
        <translation>Parece que no hay suficiente memoria utilizable.
Puede trabajar con imágenes más pequeñas o usar una versión de 64 bits de este programa para evitar este problema. %1 %2</translation>
    </message>
    <message>
        <source>Out Of Memory while creating an image.</source>
        <translation>Memoria insuficiente al crear una imagen.</translation>
    </message>
    <message>
        <source>Non-Raw Image Files</source>
        <translation>Archivos de imagen (sin Raw)</translation>
    </message>
</context>
<context>
    <name>hv::application_log</name>
    <message>
        <source>Failed to save application logs</source>
        <translation>No se pudieron guardar los registros de la aplicación</translation>
    </message>
    <message>
        <source>Can&apos;t save the application logs to
%1

You might not have write permission or the disk might be full.</source>
        <translation>No se pueden guardar los registros de la aplicación en
%1

Es posible que no tenga permiso de escritura o que el disco esté lleno.</translation>
    </message>
    <message>
        <source>Failed to write the complete application logs to
%1

Could only write %2/%3 bytes. The disk might be full.</source>
        <translation>No se pudieron escribir completos los registros de la aplicación en
%1

Solo se pudieron escribir %2/%3 bytes. Es posible que el disco esté lleno.</translation>
    </message>
    <message>
        <source>Save to disk</source>
        <translation>Guardar en disco</translation>
    </message>
    <message>
        <source>Clear log</source>
        <translation>Borrar registro</translation>
    </message>
    <message>
        <source>Network report</source>
        <translation>Informe de red</translation>
    </message>
    <message>
        <source>Application Log</source>
        <translation>Registro de la aplicación</translation>
    </message>
    <message>
        <source>Application logs saved</source>
        <translation>Registros de la aplicación guardados</translation>
    </message>
    <message>
        <source>The application logs were saved to
%1</source>
        <translation>Los registros de la aplicación se guardaron en
%1</translation>
    </message>
    <message>
        <source>Clear application logs</source>
        <translation>Borrar los registros de la aplicación</translation>
    </message>
    <message>
        <source>Do you really want to clear the application logs?</source>
        <translation>¿Seguro que desea borrar los registros de la aplicación?</translation>
    </message>
</context>
<context>
    <name>hv::dialog_3rd_part_lib_info</name>
    <message>
        <source>About 3rd party libraries</source>
        <translation>Acerca de las bibliotecas de terceros</translation>
    </message>
    <message>
        <source>%1 uses the following open source and/or 3rd party libraries:</source>
        <translation>%1 utiliza las siguientes bibliotecas de código abierto y/o de terceros:</translation>
    </message>
    <message>
        <source>This software dynamically links to Qt which is licensed under the LGPL license.
The source code of the Qt SDK can be found at https://download.qt.io/archive/qt/</source>
        <translation>Este software enlaza dinámicamente con Qt, que se distribuye bajo la licencia LGPL.
El código fuente del SDK de Qt se encuentra en https://download.qt.io/archive/qt/</translation>
    </message>
</context>
<context>
    <name>hv::dialog_about</name>
    <message>
        <source>About</source>
        <translation>Acerca de</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Versión:</translation>
    </message>
    <message>
        <source>Webseite:</source>
        <translation>Sitio web:</translation>
    </message>
    <message>
        <source>Click here for 3rd party library information</source>
        <translation>Haga clic aquí para ver información sobre bibliotecas de terceros</translation>
    </message>
    <message>
        <source>© %1 Halvern. All rights reserved.</source>
        <translation>© %1 Halvern. Todos los derechos reservados.</translation>
    </message>
</context>
</TS>

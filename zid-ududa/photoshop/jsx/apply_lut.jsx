// Adds a Color Lookup adjustment layer to the active document and gives it
// the LUT twice: as a device-link profile and as 3dl text.
var noDialogs = DialogModes.NO;

var makeLayer = new ActionDescriptor();
var layerClass = new ActionReference();
layerClass.putClass(charIDToTypeID("AdjL"));
makeLayer.putReference(charIDToTypeID("null"), layerClass);
var layerKind = new ActionDescriptor();
layerKind.putClass(charIDToTypeID("Type"), stringIDToTypeID("colorLookup"));
makeLayer.putObject(charIDToTypeID("Usng"), charIDToTypeID("AdjL"), layerKind);
executeAction(charIDToTypeID("Mk  "), makeLayer, noDialogs);

var setLookup = new ActionDescriptor();
var targetLayer = new ActionReference();
targetLayer.putEnumerated(charIDToTypeID("AdjL"), charIDToTypeID("Ordn"), charIDToTypeID("Trgt"));
setLookup.putReference(charIDToTypeID("null"), targetLayer);
var lookup = new ActionDescriptor();
lookup.putEnumerated(stringIDToTypeID("lookupType"), stringIDToTypeID("colorLookupType"), stringIDToTypeID("3DLUT"));
lookup.putData(stringIDToTypeID("profile"), "%1");
lookup.putEnumerated(stringIDToTypeID("LUTFormat"), stringIDToTypeID("LUTFormatType"), stringIDToTypeID("LUTFormat3DL"));
lookup.putData(stringIDToTypeID("LUT3DFileData"), "%2");
setLookup.putObject(charIDToTypeID("T   "), stringIDToTypeID("colorLookup"), lookup);
executeAction(charIDToTypeID("setd"), setLookup, noDialogs);

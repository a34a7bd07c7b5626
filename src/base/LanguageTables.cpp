// The built-in texts of the seven languages. A null entry has no translation
// and shows the English text. Polish is written without its diacritics, as
// the serial pads' displays cannot show them.
#include "base/LanguageTables.h"

namespace pvpad::lang {

// Key names of the language variables. Column j of every kVarTexts row holds the text for
// kVarKeys[j]. For example, index 4 is "PadIDstr", so kVarTexts[i][4] is the pad-identification
// title of language i. The array length is kLanguageVarCount. These seven initializers fill its
// first seven slots, and any further slot would be a null pointer by aggregate initialization.
const char16_t* const kVarKeys[kLanguageVarCount] = {
    u"ReqID", u"fiveSec", u"fiveSec2", u"fiveSecHID", u"PadIDstr", u"Pwait", u"strError9",
};

// Language codes in row order: 0 "GB" English, 1 "D" German, 2 "ES" Spanish, 3 "PL" Polish, 4 "F"
// French, 5 "NL" Dutch, 6 "IT" Italian. The rows of kVarTexts and the pointers in kConfigTexts
// follow this same order. A new language therefore needs its code, its kVarTexts row and its
// kConfigTexts entry, all at the same index.
const char16_t* const kVarCodes[kLanguageCount] = {u"GB", u"D", u"ES", u"PL", u"F", u"NL", u"IT"};

// Rows are in kVarCodes order and columns in kVarKeys order. Only the English row has text in all
// seven columns. Worked lookup: "D" is row 1 and "Pwait" is column 5, giving "Bitte warten...".
// For "strError9" (column 6), every row but English is null, so every language shows "Error code
// 9.". "fiveSecHID" (column 3) has text only in the English, German and Italian rows. The \"
// escapes put literal double quotes into the texts.
const char16_t* const kVarTexts[kLanguageCount][kLanguageVarCount] = {
    // English
    {
        u"requires the ID of your signature pad.",
        u"Please press the button on the left side of your pad for 5 seconds until a confirmation is displayed.",
        u"Please press the bigger button on your pad for 5 seconds until a confirmation is displayed.",
        u"Press the \"Sync Pad - ID\" button on the display of your pad until a confirmation is displayed.",
        u"Pad Identification",
        u"Please wait...",
        u"Error code 9.",
    },
    // German
    {
        u"benötigt die ID Ihres Signatur-Pads.",
        u"Bitte halten Sie die Taste auf der linken Seite Ihres Pads 5 Sekunden lang gedrückt, bis eine "
        u"Bestätigung angezeigt wird.",
        u"Bitte halten Sie die größere Taste Ihres Pads 5 Sekunden lang gedrückt, bis eine Bestätigung "
        u"angezeigt wird.",
        u"Drücken Sie die Schaltfläche \"Sync Pad - ID\" auf dem Display Ihres Pads, bis eine Bestätigung "
        u"angezeigt wird.",
        u"Pad-Identifikation",
        u"Bitte warten...",
        nullptr,
    },
    // Spanish
    {
        u"requiere el ID de su pad de firma.",
        u"Mantenga pulsado durante 5 segundos el botón del lado izquierdo de su pad hasta que aparezca una "
        u"confirmación.",
        u"Mantenga pulsado durante 5 segundos el botón más grande de su pad hasta que aparezca una "
        u"confirmación.",
        nullptr,
        u"Identificación del pad",
        u"Espere un momento...",
        nullptr,
    },
    // Polish
    {
        u"wymaga numeru ID Twojego tabletu do podpisu.",
        u"Prosze nacisnac i przytrzymac przez 5 sekund przycisk po lewej stronie tabletu, az pojawi sie "
        u"potwierdzenie.",
        u"Prosze nacisnac i przytrzymac przez 5 sekund wiekszy przycisk tabletu, az pojawi sie potwierdzenie.",
        nullptr,
        u"Identyfikacja tabletu",
        u"prosze czekac...",
        nullptr,
    },
    // French
    {
        u"nécessite l'ID de votre tablette de signature.",
        u"Veuillez appuyer pendant 5 secondes sur le bouton situé à gauche de votre tablette jusqu'à ce "
        u"qu'une confirmation s'affiche.",
        u"Veuillez appuyer pendant 5 secondes sur le plus grand bouton de votre tablette jusqu'à ce qu'une "
        u"confirmation s'affiche.",
        nullptr,
        u"Identification de la tablette",
        u"Veuillez patientez...",
        nullptr,
    },
    // Dutch
    {
        u"heeft de ID van uw handtekeningpad nodig.",
        u"Houd de knop aan de linkerkant van uw pad 5 seconden ingedrukt totdat er een bevestiging wordt "
        u"weergegeven.",
        u"Houd de grotere knop van uw pad 5 seconden ingedrukt totdat er een bevestiging wordt weergegeven.",
        nullptr,
        u"Pad-identificatie",
        u"Een ogenblik a.u.b. ...",
        nullptr,
    },
    // Italian
    {
        u"richiede l'ID del vostro pad di firma.",
        u"Tenere premuto per 5 secondi il pulsante sul lato sinistro del pad finché non viene visualizzata "
        u"una conferma.",
        u"Tenere premuto per 5 secondi il pulsante più grande del pad finché non viene visualizzata una "
        u"conferma.",
        u"Premere il pulsante \"Sync Pad - ID\" sul display del pad finché non viene visualizzata una "
        u"conferma.",
        u"Identificazione del pad",
        u"Attendere...",
        nullptr,
    },
};

namespace {

constexpr const char16_t* kEnglish[kConfigTextCount] = {
    /* 0 */ u"Congratulations!",
    /* 1 */ u"Your Pad ID has been transmitted successfully",
    /* 2 */ u"Wintab device",
    /* 3 */ u"HID device",
    /* 4 */ u"Other (e.g. Wacom)",
    /* 5 */ u"Check Pad",
    /* 6 */ u"Test pad",
    /* 7 */ u"Stop",
    /* 8 */ u"OK",
    /* 9 */ u"Cancel",
    /* 10 */ u"Close",
    /* 11 */ u"Current signature pad settings:",
    /* 12 */ u"&Start automatic pad search >>",
    /* 13 */ u"&Search for more pads >>",
    /* 14 */ u"&Manual pad configuration",
    /* 15 */ u"No pad",
    /* 16 */ u"Press OK to save the settings of this pad.",
    /* 17 */ u"No more signature Pads has been found! Press OK\rto save the settings of the last pad that has been "
             u"found.",
    /* 18 */ u"No signature pad has been found!",
    /* 19 */ u"No signature pad has been found! Please close the driver window, and make sure that your pad is "
             u"connected. Afterwards, please try again!",
    /* 20 */ u"Signature device installation",
    /* 21 */ u"If you use an external signature device, connect it to your computer now before you continue. "
             u"Press \"Next\" to continue.",
    /* 22 */ u"Next >",
    /* 23 */ u"Collecting Information...",
    /* 24 */ u"Searching signature device",
    /* 25 */ u"Your computer is searching for your signature device -",
    /* 26 */ u"Search in progress",
    /* 27 */ u"Search completed!",
    /* 28 */ u"Your signature device has been found. The configuration will now be stored automatically. This "
             u"window will close automatically in 5 seconds",
    /* 29 */ u"A  Wintab signature device has been found. Please choose the right device type below and press "
             u"\"OK\" to save the settings.",
    /* 30 */ u"More than one signature device has been found:",
    /* 31 */ u"Please choose the device you want to use.",
    /* 32 */ u"Press \"Next\" button to configure device.",
    /* 33 */ u"Unable to close signature device properly.\rPlease make sure the device is connected.",
    /* 34 */ u"Search for serial devices",
    /* 35 */ u"Search again",
    /* 36 */ u"No Zuza&&Zov devices found. If you have a Zuza&&Zov signature device, please make sure it is "
             u"connected and click \"Search again\". If you have a serial Zentapad, oradRoamixPad or oradPad then "
             u"press \"Search for serial devices\" button.",
    /* 37 */ u"New signature device",
    /* 38 */ u"You are going to use a new signature device for the first time under this user account. Therefore "
             u"you have to set a password for the digital signature certificate that will be generated for this "
             u"user account and signature pad. This password has to be entered every time you switch to "
             u"signature mode.",
    /* 39 */ u"Please enter a password:",
    /* 40 */ u"Please re-enter the password:",
    /* 41 */ u"Signature device password",
    /* 42 */ u"Password must be entered to use attached signature device.",
    /* 43 */ u"Please enter a password:",
    /* 44 */ u"Wrong password!",
};

// German fills every index from 0 to 44, but 7 and 8 are null, so those show the English "Stop"
// and "OK". Entry 36 puts "\r\r" between its two paragraphs, where English has none. It also names
// buttons in square brackets: [Erneut suchen] is text 35 and [Nach seriellen Geräten suchen] is
// text 34. Entry 17 keeps its "\r" at the same place as English, right after "OK,".
constexpr const char16_t* kGerman[kConfigTextCount] = {
    /* 0 */ u"Gratulation !",
    /* 1 */ u"Ihre Pad-ID wurde erfolgreich übertragen",
    /* 2 */ u"Wintab-Gerät",
    /* 3 */ u"HID-Gerät",
    /* 4 */ u"Andere (z. B. Wacom)",
    /* 5 */ u"Pad prüfen",
    /* 6 */ u"Pad testen",
    /* 7 */ nullptr,
    /* 8 */ nullptr,
    /* 9 */ u"Abbrechen",
    /* 10 */ u"Schließen",
    /* 11 */ u"Aktuelle Einstellungen des Signatur-Pads:",
    /* 12 */ u"&Automatische Pad-Suche starten >>",
    /* 13 */ u"&Weitere Pads suchen >>",
    /* 14 */ u"&Manuelle Pad-Konfiguration",
    /* 15 */ u"Kein Pad",
    /* 16 */ u"Drücken Sie OK, um die Einstellungen dieses Pads zu speichern.",
    /* 17 */ u"Es wurden keine weiteren Signatur-Pads gefunden! Drücken Sie OK,\rum die Einstellungen des zuletzt "
             u"gefundenen Pads zu speichern.",
    /* 18 */ u"Es wurde kein Signatur-Pad gefunden!",
    /* 19 */ u"Es wurde kein Signatur-Pad gefunden! Bitte schließen Sie das Treiberfenster und stellen Sie sicher, "
             u"dass Ihr Pad angeschlossen ist. Versuchen Sie es danach bitte erneut!",
    /* 20 */ u"Installation des Signaturgeräts",
    /* 21 */ u"Wenn Sie ein externes Signaturgerät verwenden, schließen Sie es jetzt an Ihren Computer an, bevor "
             u"Sie fortfahren. Klicken Sie auf \"Weiter\", um fortzufahren.",
    /* 22 */ u"Weiter >",
    /* 23 */ u"Informationen werden gesammelt...",
    /* 24 */ u"Signaturgerät wird gesucht",
    /* 25 */ u"Ihr Computer sucht nach Ihrem Signaturgerät -",
    /* 26 */ u"Suche läuft",
    /* 27 */ u"Suche abgeschlossen!",
    /* 28 */ u"Ihr Signaturgerät wurde gefunden. Die Konfiguration wird jetzt automatisch gespeichert. Dieses "
             u"Fenster schließt sich in 5 Sekunden automatisch",
    /* 29 */ u"Ein Wintab-Signaturgerät wurde gefunden. Bitte wählen Sie unten den passenden Gerätetyp und "
             u"drücken Sie \"OK\", um die Einstellungen zu speichern.",
    /* 30 */ u"Es wurde mehr als ein Signaturgerät gefunden:",
    /* 31 */ u"Bitte wählen Sie das Gerät, das Sie verwenden möchten.",
    /* 32 */ u"Klicken Sie auf \"Weiter\", um das Gerät zu konfigurieren.",
    /* 33 */ u"Das Signaturgerät konnte nicht ordnungsgemäß geschlossen werden.\rBitte stellen Sie sicher, dass "
             u"das Gerät angeschlossen ist.",
    /* 34 */ u"Nach seriellen Geräten suchen",
    /* 35 */ u"Erneut suchen",
    /* 36 */ u"Es wurden keine \"Zuza&&Zov\"-Geräte gefunden. Wenn Sie ein \"Zuza&&Zov\"-Signaturgerät besitzen, "
             u"stellen Sie bitte sicher, dass es angeschlossen ist, und klicken Sie auf [Erneut suchen].\r\r"
             u"Wenn Sie ein serielles Zentapad, oradRoamixPad oder oradPad besitzen, klicken Sie auf "
             u"[Nach seriellen Geräten suchen].",
    /* 37 */ u"Neues Signaturgerät",
    /* 38 */ u"Sie verwenden unter diesem Benutzerkonto zum ersten Mal ein neues Signaturgerät. Deshalb müssen "
             u"Sie ein Passwort für das digitale Signaturzertifikat festlegen, das für dieses Benutzerkonto und "
             u"dieses Signatur-Pad erzeugt wird. Dieses Passwort müssen Sie jedes Mal eingeben, wenn Sie in den "
             u"Signaturmodus wechseln.",
    /* 39 */ u"Bitte geben Sie ein Passwort ein:",
    /* 40 */ u"Bitte geben Sie das Passwort erneut ein:",
    /* 41 */ u"Passwort des Signaturgeräts",
    /* 42 */ u"Zur Verwendung des angeschlossenen Signaturgeräts muss ein Passwort eingegeben werden.",
    /* 43 */ u"Bitte geben Sie ein Passwort ein:",
    /* 44 */ u"Falsches Passwort!",
};

constexpr const char16_t* kSpanish[kConfigTextCount] = {
    /* 0 */ u"¡Enhorabuena!",
    /* 1 */ u"El ID de su pad se ha transmitido correctamente",
    /* 2 */ u"Dispositivo Wintab",
    /* 3 */ u"Dispositivo HID",
    /* 4 */ u"Otro (p. ej. Wacom)",
    /* 5 */ u"Comprobar pad",
    /* 6 */ u"Probar pad",
    /* 7 */ nullptr,
    /* 8 */ nullptr,
    /* 9 */ u"Cancelar",
    /* 10 */ u"Cerrar",
    /* 11 */ u"Configuración actual del pad de firma:",
    /* 12 */ u"&Iniciar búsqueda automática de pads >>",
    /* 13 */ u"&Buscar más pads >>",
    /* 14 */ u"Configuración &manual del pad",
    /* 15 */ u"Ningún pad",
    /* 16 */ u"Pulse OK para guardar la configuración de este pad.",
    /* 17 */ u"¡No se han encontrado más pads de firma! Pulse OK\rpara guardar la configuración del último pad "
             u"encontrado.",
    /* 18 */ u"¡No se ha encontrado ningún pad de firma!",
    /* 19 */ u"¡No se ha encontrado ningún pad de firma! Cierre la ventana del controlador y asegúrese de que su "
             u"pad está conectado. ¡Después, vuelva a intentarlo!",
    /* 20 */ u"Instalación del dispositivo de firma",
    /* 21 */ u"Si utiliza un dispositivo de firma externo, conéctelo ahora a su ordenador antes de continuar. "
             u"Pulse \"Siguiente\" para continuar.",
    /* 22 */ u"Siguiente >",
    /* 23 */ u"Recopilando información...",
    /* 24 */ u"Buscando el dispositivo de firma",
    /* 25 */ u"Su ordenador está buscando su dispositivo de firma -",
    /* 26 */ u"Búsqueda en curso",
    /* 27 */ u"¡Búsqueda finalizada!",
    /* 28 */ u"Se ha encontrado su dispositivo de firma. La configuración se guardará ahora automáticamente. "
             u"Esta ventana se cerrará automáticamente en 5 segundos",
    /* 29 */ u"Se ha encontrado un dispositivo de firma Wintab. Elija a continuación el tipo de dispositivo "
             u"correcto y pulse \"OK\" para guardar la configuración.",
    /* 30 */ u"Se ha encontrado más de un dispositivo de firma:",
    /* 31 */ u"Elija el dispositivo que desea utilizar.",
    /* 32 */ u"Pulse el botón \"Siguiente\" para configurar el dispositivo.",
};

constexpr const char16_t* kPolish[kConfigTextCount] = {
    /* 0 */ u"Gratulacje",
    /* 1 */ u"Numer ID tabletu zostal pomyslnie przeslany",
    /* 2 */ u"Urzadzenie Wintab",
    /* 3 */ u"Urzadzenie HID",
    /* 4 */ u"Inne (np. Wacom)",
    /* 5 */ u"Sprawdz tablet",
    /* 6 */ u"Testuj tablet",
    /* 7 */ nullptr,
    /* 8 */ nullptr,
    /* 9 */ u"Anuluj",
    /* 10 */ u"Zamknij",
    /* 11 */ u"Biezace ustawienia tabletu do podpisu:",
    /* 12 */ u"&Rozpocznij automatyczne wyszukiwanie tabletow >>",
    /* 13 */ u"&Szukaj kolejnych tabletow >>",
    /* 14 */ u"Reczna &konfiguracja tabletu",
    /* 15 */ u"Brak tabletu",
    /* 16 */ u"Nacisnij OK, aby zapisac ustawienia tego tabletu.",
    /* 17 */ u"Nie znaleziono wiecej tabletow do podpisu! Nacisnij OK,\raby zapisac ustawienia ostatnio "
             u"znalezionego tabletu.",
    /* 18 */ u"Nie znaleziono tabletu do podpisu!",
    /* 19 */ u"Nie znaleziono tabletu do podpisu! Zamknij okno sterownika i upewnij sie, ze tablet jest "
             u"podlaczony. Nastepnie sprobuj ponownie!",
    /* 20 */ u"Instalacja urzadzenia do podpisu",
    /* 21 */ u"Jesli uzywasz zewnetrznego urzadzenia do podpisu, podlacz je teraz do komputera, zanim przejdziesz "
             u"dalej. Nacisnij \"Next\", aby kontynuowac.",
    /* 22 */ nullptr,
    /* 23 */ u"Zbieranie informacji...",
    /* 24 */ u"Wyszukiwanie urzadzenia do podpisu",
    /* 25 */ u"Komputer wyszukuje urzadzenie do podpisu -",
    /* 26 */ u"Trwa wyszukiwanie",
    /* 27 */ u"Wyszukiwanie zakonczone!",
    /* 28 */ u"Urzadzenie do podpisu zostalo znalezione. Konfiguracja zostanie teraz zapisana automatycznie. To "
             u"okno zamknie sie automatycznie za 5 sekund",
    /* 29 */ u"Znaleziono urzadzenie do podpisu Wintab. Wybierz ponizej wlasciwy typ urzadzenia i nacisnij "
             u"\"OK\", aby zapisac ustawienia.",
};

constexpr const char16_t* kFrench[kConfigTextCount] = {
    /* 0 */ u"Félicitations",
    /* 1 */ u"L'ID de votre tablette a été transmis avec succès",
    /* 2 */ u"Périphérique Wintab",
    /* 3 */ u"Périphérique HID",
    /* 4 */ u"Autre (p. ex. Wacom)",
    /* 5 */ u"Vérifier la tablette",
    /* 6 */ u"Tester la tablette",
    /* 7 */ u"Arrêter",
    /* 8 */ nullptr,
    /* 9 */ u"Annuler",
    /* 10 */ u"Fermer",
    /* 11 */ u"Paramètres actuels de la tablette de signature :",
    /* 12 */ u"&Lancer la recherche automatique de tablettes >>",
    /* 13 */ u"&Rechercher d'autres tablettes >>",
    /* 14 */ u"Configuration &manuelle de la tablette",
    /* 15 */ u"Aucune tablette",
    /* 16 */ u"Appuyez sur OK pour enregistrer les paramètres de cette tablette.",
    /* 17 */ u"Aucune autre tablette de signature n'a été trouvée ! Appuyez sur OK\rpour enregistrer les "
             u"paramètres de la dernière tablette trouvée.",
    /* 18 */ u"Aucune tablette de signature n'a été trouvée !",
    /* 19 */ u"Aucune tablette de signature n'a été trouvée ! Veuillez fermer la fenêtre du pilote et vérifier "
             u"que votre tablette est bien connectée. Ensuite, veuillez réessayer !",
    /* 20 */ u"Installation du périphérique de signature",
    /* 21 */ u"Si vous utilisez un périphérique de signature externe, connectez-le maintenant à votre ordinateur "
             u"avant de continuer. Appuyez sur \"Suivant\" pour continuer.",
    /* 22 */ u"Suivant >",
    /* 23 */ u"Collecte des informations...",
    /* 24 */ u"Recherche du périphérique de signature",
    /* 25 */ u"Votre ordinateur recherche votre périphérique de signature -",
    /* 26 */ u"Recherche en cours",
    /* 27 */ u"Recherche terminée !",
    /* 28 */ u"Votre périphérique de signature a été trouvé. La configuration va maintenant être enregistrée "
             u"automatiquement. Cette fenêtre se fermera automatiquement dans 5 secondes",
    /* 29 */ u"Un périphérique de signature Wintab a été trouvé. Veuillez choisir ci-dessous le type de "
             u"périphérique approprié et appuyer sur \"OK\" pour enregistrer les paramètres.",
    /* 30 */ u"Plusieurs périphériques de signature ont été trouvés :",
    /* 31 */ u"Veuillez choisir le périphérique que vous souhaitez utiliser.",
    /* 32 */ u"Appuyez sur le bouton \"Suivant\" pour configurer le périphérique.",
};

constexpr const char16_t* kDutch[kConfigTextCount] = {
    /* 0 */ u"Proficiat",
    /* 1 */ u"Uw pad-ID is met succes verzonden",
    /* 2 */ u"Wintab-apparaat",
    /* 3 */ u"HID-apparaat",
    /* 4 */ u"Overig (bijv. Wacom)",
    /* 5 */ u"Pad controleren",
    /* 6 */ u"Pad testen",
    /* 7 */ nullptr,
    /* 8 */ nullptr,
    /* 9 */ u"Annuleren",
    /* 10 */ u"Sluiten",
    /* 11 */ u"Huidige instellingen van het handtekeningpad:",
    /* 12 */ u"&Automatisch naar pads zoeken >>",
    /* 13 */ u"&Naar meer pads zoeken >>",
    /* 14 */ u"&Handmatige padconfiguratie",
    /* 15 */ u"Geen pad",
    /* 16 */ u"Druk op OK om de instellingen van deze pad op te slaan.",
    /* 17 */ u"Er zijn geen andere handtekeningpads gevonden! Druk op OK\rom de instellingen van de laatst "
             u"gevonden pad op te slaan.",
    /* 18 */ u"Er is geen handtekeningpad gevonden!",
    /* 19 */ u"Er is geen handtekeningpad gevonden! Sluit het stuurprogrammavenster en controleer of uw pad is "
             u"aangesloten. Probeer het daarna opnieuw!",
    /* 20 */ u"Installatie van het handtekeningapparaat",
    /* 21 */ u"Als u een extern handtekeningapparaat gebruikt, sluit het dan nu aan op uw computer voordat u "
             u"verdergaat. Druk op \"Volgende\" om verder te gaan.",
    /* 22 */ u"Volgende >",
    /* 23 */ u"Informatie verzamelen...",
    /* 24 */ u"Handtekeningapparaat zoeken",
    /* 25 */ u"Uw computer zoekt naar uw handtekeningapparaat -",
    /* 26 */ u"Bezig met zoeken",
    /* 27 */ u"Zoeken voltooid!",
    /* 28 */ u"Uw handtekeningapparaat is gevonden. De configuratie wordt nu automatisch opgeslagen. Dit venster "
             u"wordt over 5 seconden automatisch gesloten",
    /* 29 */ u"Er is een Wintab-handtekeningapparaat gevonden. Kies hieronder het juiste apparaattype en druk op "
             u"\"OK\" om de instellingen op te slaan.",
};

constexpr const char16_t* kItalian[kConfigTextCount] = {
    /* 0 */ u"Congratulazioni",
    /* 1 */ u"L'ID del pad è stato trasmesso correttamente",
    /* 2 */ u"Dispositivo Wintab",
    /* 3 */ u"Dispositivo HID",
    /* 4 */ u"Altro (ad es. Wacom)",
    /* 5 */ u"Verifica pad",
    /* 6 */ u"Prova pad",
    /* 7 */ nullptr,
    /* 8 */ nullptr,
    /* 9 */ u"Annulla",
    /* 10 */ u"Chiudi",
    /* 11 */ u"Impostazioni attuali del pad di firma:",
    /* 12 */ u"&Avvia la ricerca automatica dei pad >>",
    /* 13 */ u"&Cerca altri pad >>",
    /* 14 */ u"Configurazione &manuale del pad",
    /* 15 */ u"Nessun pad",
    /* 16 */ u"Premere OK per salvare le impostazioni di questo pad.",
    /* 17 */ u"Non sono stati trovati altri pad di firma! Premere OK\rper salvare le impostazioni dell'ultimo pad "
             u"trovato.",
    /* 18 */ u"Nessun pad di firma trovato!",
    /* 19 */ u"Nessun pad di firma trovato! Chiudere la finestra del driver e verificare che il pad sia "
             u"collegato. Quindi riprovare!",
    /* 20 */ u"Installazione del dispositivo di firma",
    /* 21 */ u"Se si utilizza un dispositivo di firma esterno, collegarlo ora al computer prima di continuare. "
             u"Premere \"Avanti\" per continuare.",
    /* 22 */ u"Avanti >",
    /* 23 */ u"Raccolta delle informazioni...",
    /* 24 */ u"Ricerca del dispositivo di firma",
    /* 25 */ u"Il computer sta cercando il dispositivo di firma -",
    /* 26 */ u"Ricerca in corso",
    /* 27 */ u"Ricerca completata!",
    /* 28 */ u"Il dispositivo di firma è stato trovato. La configurazione verrà ora salvata automaticamente. "
             u"Questa finestra si chiuderà automaticamente tra 5 secondi",
    /* 29 */ u"È stato trovato un dispositivo di firma Wintab. Scegliere qui sotto il tipo di dispositivo "
             u"corretto e premere \"OK\" per salvare le impostazioni.",
    /* 30 */ u"È stato trovato più di un dispositivo di firma:",
    /* 31 */ u"Scegliere il dispositivo che si desidera utilizzare.",
    /* 32 */ u"Premere il pulsante \"Avanti\" per configurare il dispositivo.",
    /* 33 */ u"Impossibile chiudere correttamente il dispositivo di firma.\rVerificare che il dispositivo sia "
             u"collegato.",
    /* 34 */ u"Cerca dispositivi seriali",
    /* 35 */ u"Cerca di nuovo",
    /* 36 */ u"Nessun dispositivo \"Zuza&&Zov\" trovato. Se si dispone di un dispositivo di firma \"Zuza&&Zov\", "
             u"verificare che sia collegato e fare clic su [Cerca di nuovo].\r\r"
             u"Se si dispone di uno Zentapad, oradRoamixPad o oradPad seriale, premere il pulsante "
             u"[Cerca dispositivi seriali].",
};

}  // namespace

// Element i is language i's table, in kVarCodes order. Each array decays to a pointer to its first
// entry, which drops its length, so readers must keep indices below kConfigTextCount. The tables
// sit in an unnamed namespace, so this array is the only way other files reach them. For example,
// kConfigTexts[6][35] is "Cerca di nuovo", while kConfigTexts[6][40] is null and shows the English
// "Please re-enter the password:".
const char16_t* const* const kConfigTexts[kLanguageCount] = {
    kEnglish, kGerman, kSpanish, kPolish, kFrench, kDutch, kItalian,
};

}  // namespace pvpad::lang

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>QObject</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Last Update:</source>
        <translation>Stand:</translation>
    </message>
    <message>
        <source>{date} at {time}</source>
        <translation>{date} um {time}</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Heute</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Gestern</translation>
    </message>
    <message>
        <source>yyyy/M/d</source>
        <translation>d.M.yyyy</translation>
    </message>
    <message>
        <source>Updated at {time}</source>
        <translation>Aktualisiert um {time}</translation>
    </message>
    <message>
        <source>Updated yesterday</source>
        <translation>Gestern aktualisiert</translation>
    </message>
    <message>
        <source>Updated on {date}</source>
        <translation>Aktualisiert am {date}</translation>
    </message>
    <message>
        <source>No branding plugin has been found</source>
        <translation>Es wurde kein Branding-Plug-in gefunden</translation>
    </message>
    <message>
        <source>System tray cannot be detected on this system</source>
        <translation>Auf diesem System wurde kein Infobereich (System Tray) gefunden</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Ignorieren</translation>
    </message>
    <message>
        <source>Your connection is not secure</source>
        <translation>Ihre Verbindung ist nicht sicher</translation>
    </message>
    <message>
        <source>This operation is not allowed when offline, please try again later</source>
        <translation>Dieser Vorgang ist offline nicht möglich. Bitte versuchen Sie es später erneut</translation>
    </message>
    <message>
        <source>A new software version is available</source>
        <translation>Eine neue Softwareversion ist verfügbar</translation>
    </message>
    <message>
        <source>Do you want to upgrade now?</source>
        <translation>Möchten Sie jetzt aktualisieren?</translation>
    </message>
    <message>
        <source>No file manager could be started to show this folder. You find it here:
{path}</source>
        <translation>Es konnte kein Dateimanager gestartet werden, um diesen Ordner anzuzeigen. Sie finden ihn hier:
{path}</translation>
    </message>
    <message>
        <source>{APPNAME} {version} is ready to install (you have {current}).</source>
        <translation>{APPNAME} {version} ist bereit zur Installation (installiert ist {current}).</translation>
    </message>
    <message>
        <source>Something went wrong during the upgrade.
Please download the latest version.</source>
        <translation>Bei der Aktualisierung ist ein Fehler aufgetreten.
Bitte laden Sie die neueste Version herunter.</translation>
    </message>
    <message>
        <source>Receiving updates...</source>
        <translation>Änderungen werden empfangen...</translation>
    </message>
    <message>
        <source>Preparing to index...</source>
        <translation>Indizierung wird vorbereitet...</translation>
    </message>
    <message>
        <source>Indexing...</source>
        <translation>Indizierung läuft...</translation>
    </message>
    <message>
        <source>Indexing item {number} of {total}</source>
        <translation>Element {number} von {total} wird indiziert</translation>
    </message>
    <message>
        <source>We are indexing your {APPNAME} folder
to be compatible with this version.
This operation could take a while.</source>
        <translation>Ihr {APPNAME}-Ordner wird indiziert,
damit er mit dieser Version funktioniert.
Dieser Vorgang kann eine Weile dauern.</translation>
    </message>
    <message>
        <source>Canceling...</source>
        <translation>Wird abgebrochen...</translation>
    </message>
    <message>
        <source>Last Update: Canceled</source>
        <translation>Stand: abgebrochen</translation>
    </message>
    <message>
        <source>Update failed. Try again later.</source>
        <translation>Aktualisierung fehlgeschlagen. Versuchen Sie es später erneut.</translation>
    </message>
    <message>
        <source>Insufficient online storage, please upgrade your account to add more space</source>
        <translation>Nicht genügend Online-Speicher. Bitte erweitern Sie Ihr Konto, um mehr Speicherplatz zu erhalten</translation>
    </message>
    <message>
        <source>Insufficient computer storage, please remove items to free up space</source>
        <translation>Nicht genügend Speicherplatz auf dem Computer. Bitte entfernen Sie Elemente, um Platz zu schaffen</translation>
    </message>
    <message>
        <source>Authentication failed, check your username and password</source>
        <translation>Anmeldung fehlgeschlagen. Überprüfen Sie Ihren Benutzernamen und Ihr Passwort</translation>
    </message>
    <message>
        <source>An unexpected issue occurred. Please download the latest version and make sure you uninstall the current one before reinstalling.</source>
        <translation>Ein unerwartetes Problem ist aufgetreten. Bitte laden Sie die neueste Version herunter und deinstallieren Sie die aktuelle Version, bevor Sie sie neu installieren.</translation>
    </message>
    <message>
        <source>Expired account, content sync is not available</source>
        <translation>Konto abgelaufen, die Synchronisierung der Inhalte ist nicht verfügbar</translation>
    </message>
    <message>
        <source>This account is going to be disabled! Please renew your subscription or contact your admin.</source>
        <translation>Dieses Konto wird bald deaktiviert! Bitte verlängern Sie Ihr Abonnement oder wenden Sie sich an Ihren Administrator.</translation>
    </message>
    <message>
        <source>Currently unable to retrieve {APPNAME} folder, please check the folder location</source>
        <translation>Der {APPNAME}-Ordner ist zurzeit nicht auffindbar. Bitte überprüfen Sie den Speicherort des Ordners</translation>
    </message>
    <message>
        <source>Offline. No connections are available.</source>
        <translation>Offline. Es sind keine Verbindungen verfügbar.</translation>
    </message>
    <message>
        <source>Authentication error, please check your proxy settings</source>
        <translation>Anmeldefehler. Bitte überprüfen Sie Ihre Proxy-Einstellungen</translation>
    </message>
    <message>
        <source>Syncing disabled</source>
        <translation>Synchronisierung deaktiviert</translation>
    </message>
    <message>
        <source>Updating contacts</source>
        <translation>Kontakte werden aktualisiert</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>Wird hochgeladen...</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Wird heruntergeladen...</translation>
    </message>
    <message>
        <source>{itemName} could not be saved in the cloud due to insufficient permissions</source>
        <translation>{itemName} konnte wegen fehlender Berechtigungen nicht in der Cloud gespeichert werden</translation>
    </message>
    <message>
        <source>{itemName} could not be saved locally due to invalid characters, please check it on the Web</source>
        <translation>{itemName} konnte wegen ungültiger Zeichen nicht lokal gespeichert werden. Bitte prüfen Sie es im Web</translation>
    </message>
    <message>
        <source>{itemName} and all of its content could not be saved locally due to invalid characters, please check it on the Web</source>
        <translation>{itemName} und sein gesamter Inhalt konnten wegen ungültiger Zeichen nicht lokal gespeichert werden. Bitte prüfen Sie es im Web</translation>
    </message>
    <message>
        <source>{itemName} could not be saved locally because its name is too long for this computer</source>
        <translation>{itemName} konnte nicht lokal gespeichert werden, weil der Name für diesen Computer zu lang ist</translation>
    </message>
    <message>
        <source>{itemName} could not be synced because its path is too long for this computer</source>
        <translation>{itemName} konnte nicht synchronisiert werden, weil der Pfad für diesen Computer zu lang ist</translation>
    </message>
    <message>
        <source>{itemName} could not be saved locally because the server gives it a size that is not valid</source>
        <translation>{itemName} konnte nicht lokal gespeichert werden, weil der Server eine ungültige Größe dafür angibt</translation>
    </message>
    <message>
        <source>{itemName} is not saved in the cloud because it links to a file outside the synced folder</source>
        <translation>{itemName} wird nicht in der Cloud gespeichert, weil es auf eine Datei außerhalb des synchronisierten Ordners verweist</translation>
    </message>
    <message>
        <source>{itemName} is a link on this computer: nothing from the cloud is saved through it</source>
        <translation>{itemName} ist auf diesem Computer ein symbolischer Link: nichts aus der Cloud wird darüber gespeichert</translation>
    </message>
    <message>
        <source>{itemName} is not saved in the cloud yet because it is still being written</source>
        <translation>{itemName} wird noch nicht in der Cloud gespeichert, weil es noch geschrieben wird</translation>
    </message>
    <message>
        <source>Guest is not allowed to perform shared folder moving</source>
        <translation>Gäste dürfen freigegebene Ordner nicht verschieben</translation>
    </message>
    <message>
        <source>{itemName} could not be saved in the cloud due to an invalid content</source>
        <translation>{itemName} konnte wegen ungültigen Inhalts nicht in der Cloud gespeichert werden</translation>
    </message>
    <message>
        <source>{itemName} could not be saved locally due to a remote binary missing, please check it on the Web</source>
        <translation>{itemName} konnte nicht lokal gespeichert werden, weil die Datei auf dem Server fehlt. Bitte prüfen Sie es im Web</translation>
    </message>
    <message>
        <source>Virus detected on {itemName}</source>
        <translation>Virus in {itemName} gefunden</translation>
    </message>
    <message>
        <source>The operation could not be completed. You have reached the maximum number of total allowed folders.</source>
        <translation>Der Vorgang konnte nicht abgeschlossen werden. Sie haben die maximal zulässige Anzahl von Ordnern erreicht.</translation>
    </message>
    <message>
        <source>The operation could not be completed. You have reached the maximum level of allowed subfolders.</source>
        <translation>Der Vorgang konnte nicht abgeschlossen werden. Sie haben die maximal zulässige Tiefe von Unterordnern erreicht.</translation>
    </message>
    <message>
        <source>{itemName} has been added to your {APPNAME} folder</source>
        <translation>{itemName} wurde Ihrem {APPNAME}-Ordner hinzugefügt</translation>
    </message>
    <message>
        <source>{number} new items have been added to your {APPNAME} folder</source>
        <translation>{number} neue Elemente wurden Ihrem {APPNAME}-Ordner hinzugefügt</translation>
    </message>
    <message>
        <source>Link to {itemName} has been copied to your clipboard</source>
        <translation>Der Link zu {itemName} wurde in die Zwischenablage kopiert</translation>
    </message>
    <message>
        <source>Error while getting link to {itemName}. Try again later.</source>
        <translation>Fehler beim Abrufen des Links zu {itemName}. Versuchen Sie es später erneut.</translation>
    </message>
    <message>
        <source>Link permissions</source>
        <translation>Link-Berechtigungen</translation>
    </message>
    <message>
        <source>Apply permissions to {itemName}</source>
        <translation>Berechtigungen für {itemName} festlegen</translation>
    </message>
    <message>
        <source>Disable this link in</source>
        <translation>Diesen Link deaktivieren in</translation>
    </message>
    <message>
        <source>1 day</source>
        <translation>1 Tag</translation>
    </message>
    <message>
        <source>{days} days</source>
        <translation>{days} Tagen</translation>
    </message>
    <message>
        <source>Require password</source>
        <translation>Passwort verlangen</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Get link</source>
        <translation>Link abrufen</translation>
    </message>
    <message>
        <source>Getting link information, please wait...</source>
        <translation>Link-Informationen werden abgerufen, bitte warten...</translation>
    </message>
    <message>
        <source>Error while getting link information. Try again later.</source>
        <translation>Fehler beim Abrufen der Link-Informationen. Versuchen Sie es später erneut.</translation>
    </message>
    <message>
        <source>Getting link of {itemName}, please wait...</source>
        <translation>Link zu {itemName} wird abgerufen, bitte warten...</translation>
    </message>
    <message>
        <source>Make it private</source>
        <translation>Privat machen</translation>
    </message>
    <message>
        <source>Are you sure you want to remove the shared link to &apos;{itemName}&apos;?
You may share this item again at any time.</source>
        <translation>Möchten Sie den Freigabelink zu &apos;{itemName}&apos; wirklich entfernen?
Sie können dieses Element jederzeit wieder freigeben.</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Please wait...</source>
        <translation>Bitte warten...</translation>
    </message>
    <message>
        <source>The link to {itemName} has been removed.</source>
        <translation>Der Link zu {itemName} wurde entfernt.</translation>
    </message>
    <message>
        <source>A validation email has been sent to {email}</source>
        <translation>Eine Bestätigungs-E-Mail wurde an {email} gesendet</translation>
    </message>
    <message>
        <source>Calculating space used</source>
        <translation>Belegter Speicherplatz wird berechnet</translation>
    </message>
    <message>
        <source>{used} {usedUnit} of {quota} {quotaUnit} used</source>
        <translation>{used} {usedUnit} von {quota} {quotaUnit} belegt</translation>
    </message>
    <message>
        <source>{used} {usedUnit} used</source>
        <translation>{used} {usedUnit} belegt</translation>
    </message>
    <message>
        <source>You&apos;re reaching the storage quota limit, please upgrade your account to add more space</source>
        <translation>Ihr Speicherplatz ist bald aufgebraucht. Bitte erweitern Sie Ihr Konto, um mehr Speicherplatz zu erhalten</translation>
    </message>
    <message>
        <source>Congratulations! Your {APPNAME} folder is now in sync and ready to use.</source>
        <translation>Herzlichen Glückwunsch! Ihr {APPNAME}-Ordner ist jetzt synchronisiert und einsatzbereit.</translation>
    </message>
    <message>
        <source>Quota unavailable offline</source>
        <translation>Speicherplatzangabe offline nicht verfügbar</translation>
    </message>
    <message>
        <source>Disable syncing</source>
        <translation>Synchronisierung deaktivieren</translation>
    </message>
    <message>
        <source>Enable syncing</source>
        <translation>Synchronisierung aktivieren</translation>
    </message>
    <message>
        <source>Change Preferences</source>
        <translation>Einstellungen ändern</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Quit {APPNAME}</source>
        <translation>{APPNAME} beenden</translation>
    </message>
    <message>
        <source>Go to {APPNAME} website</source>
        <translation>Zur {APPNAME}-Website</translation>
    </message>
    <message>
        <source>Edit your settings</source>
        <translation>Einstellungen bearbeiten</translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation>Kontakte</translation>
    </message>
    <message>
        <source>Update now</source>
        <translation>Jetzt aktualisieren</translation>
    </message>
    <message>
        <source>Cancel update</source>
        <translation>Aktualisierung abbrechen</translation>
    </message>
    <message>
        <source>Recent items</source>
        <translation>Verlauf</translation>
    </message>
    <message>
        <source>No files recently synced</source>
        <translation>Keine kürzlich synchronisierten Dateien</translation>
    </message>
    <message>
        <source>Open {APPNAME} folder</source>
        <translation>{APPNAME}-Ordner öffnen</translation>
    </message>
    <message>
        <source>Unable to retrieve {APPNAME} folder</source>
        <translation>{APPNAME}-Ordner nicht auffindbar</translation>
    </message>
    <message>
        <source>Virus detected</source>
        <translation>Virus gefunden</translation>
    </message>
    <message>
        <source>Validating item...</source>
        <translation>Element wird geprüft...</translation>
    </message>
    <message>
        <source>Build nr.</source>
        <translation>Build-Nr.</translation>
    </message>
    <message>
        <source>Licensing information</source>
        <translation>Lizenzinformationen</translation>
    </message>
    <message>
        <source>Network error
Please check your connection</source>
        <translation>Netzwerkfehler
Bitte überprüfen Sie Ihre Verbindung</translation>
    </message>
    <message>
        <source>An error occured
Please try again later</source>
        <translation>Ein Fehler ist aufgetreten
Bitte versuchen Sie es später erneut</translation>
    </message>
    <message>
        <source>Authentication failed
Please check your username and password</source>
        <translation>Anmeldung fehlgeschlagen
Bitte überprüfen Sie Ihren Benutzernamen und Ihr Passwort</translation>
    </message>
    <message>
        <source>Your account is not currently authorized to access the service
Please contact the Customer Support</source>
        <translation>Ihr Konto ist derzeit nicht für diesen Dienst berechtigt
Bitte wenden Sie sich an den Kundendienst</translation>
    </message>
    <message>
        <source>You are not currently authorized to access the service
 Please contact Customer Support</source>
        <translation>Sie sind derzeit nicht für diesen Dienst berechtigt
Bitte wenden Sie sich an den Kundendienst</translation>
    </message>
    <message>
        <source>Login in progress, please wait...</source>
        <translation>Anmeldung läuft, bitte warten...</translation>
    </message>
    <message>
        <source>Enter your username</source>
        <translation>Benutzernamen eingeben</translation>
    </message>
    <message>
        <source>Enter your password</source>
        <translation>Passwort eingeben</translation>
    </message>
    <message>
        <source>Forgot your credentials?</source>
        <translation>Zugangsdaten vergessen?</translation>
    </message>
    <message>
        <source>Free Sign Up</source>
        <translation>Kostenlos registrieren</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <source>Keep me logged in</source>
        <translation>Angemeldet bleiben</translation>
    </message>
    <message>
        <source>Please enter your proxy username and password</source>
        <translation>Bitte geben Sie den Benutzernamen und das Passwort für den Proxy ein</translation>
    </message>
    <message>
        <source>Enter your proxy username</source>
        <translation>Proxy-Benutzernamen eingeben</translation>
    </message>
    <message>
        <source>Enter your proxy password</source>
        <translation>Proxy-Passwort eingeben</translation>
    </message>
    <message>
        <source>Terms of Use</source>
        <translation>Nutzungsbedingungen</translation>
    </message>
    <message>
        <source>In order to proceed you need to accept Terms of Use</source>
        <translation>Um fortzufahren, müssen Sie die Nutzungsbedingungen akzeptieren</translation>
    </message>
    <message>
        <source>View Terms of Use</source>
        <translation>Nutzungsbedingungen anzeigen</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Akzeptieren</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Ablehnen</translation>
    </message>
    <message>
        <source>Add your email address</source>
        <translation>E-Mail-Adresse hinzufügen</translation>
    </message>
    <message>
        <source>Having your email address in your profile is an easy way to contact you in case of important communications.</source>
        <translation>Mit Ihrer E-Mail-Adresse im Profil können wir Sie bei wichtigen Mitteilungen einfach erreichen.</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Got it</source>
        <translation>Verstanden</translation>
    </message>
    <message>
        <source>This email is already taken by another account</source>
        <translation>Diese E-Mail-Adresse wird bereits von einem anderen Konto verwendet</translation>
    </message>
    <message>
        <source>Verify your email address</source>
        <translation>E-Mail-Adresse bestätigen</translation>
    </message>
    <message>
        <source>Verify</source>
        <translation>Bestätigen</translation>
    </message>
    <message>
        <source>Resend</source>
        <translation>Erneut senden</translation>
    </message>
    <message>
        <source>Your email address is not yet verified. Having your email address in your profile is an easy way to contact you in case of important communications.</source>
        <translation>Ihre E-Mail-Adresse ist noch nicht bestätigt. Mit Ihrer E-Mail-Adresse im Profil können wir Sie bei wichtigen Mitteilungen einfach erreichen.</translation>
    </message>
    <message>
        <source>A verification email has been sent to {email}. Click on the button available in the email to complete the verification process. If you don&apos;t find the message please check your spam folder.</source>
        <translation>Eine Bestätigungs-E-Mail wurde an {email} gesendet. Klicken Sie auf die Schaltfläche in der E-Mail, um die Bestätigung abzuschließen. Wenn Sie die Nachricht nicht finden, sehen Sie bitte in Ihrem Spam-Ordner nach.</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Cancelling update, please wait...</source>
        <translation>Aktualisierung wird abgebrochen, bitte warten...</translation>
    </message>
    <message>
        <source>Selective Sync</source>
        <translation>Selektive Synchronisierung</translation>
    </message>
    <message>
        <source>Only the selected folders will sync to this computer.
Disabled folders will be removed but still available on cloud.</source>
        <translation>Nur die ausgewählten Ordner werden mit diesem Computer synchronisiert.
Abgewählte Ordner werden entfernt, bleiben aber in der Cloud verfügbar.</translation>
    </message>
    <message>
        <source>An update is currently in progress. You can cancel the update to continue or wait for the update to finish.
Do you want to cancel the update?</source>
        <translation>Zurzeit läuft eine Aktualisierung. Sie können sie abbrechen, um fortzufahren, oder warten, bis sie beendet ist.
Möchten Sie die Aktualisierung abbrechen?</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>{APPNAME} folder</source>
        <translation>{APPNAME}-Ordner</translation>
    </message>
    <message>
        <source>Files and folders in {APPNAME} folder are automatically synced to your other computers and are made available on your phones, tablets or {CLOUDSERVICE}.</source>
        <translation>Inhalte im {APPNAME}-Ordner werden mit Ihren anderen Computern synchronisiert und sind auf Smartphones, Tablets und in {CLOUDSERVICE} verfügbar.</translation>
    </message>
    <message>
        <source>Selective sync...</source>
        <translation>Selektive Synchronisierung...</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Konto</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>Abmelden</translation>
    </message>
    <message>
        <source>{APPNAME} folder location</source>
        <translation>Speicherort des {APPNAME}-Ordners</translation>
    </message>
    <message>
        <source>You can choose a different location for your {APPNAME} folder. All of your content will be saved in it</source>
        <translation>Sie können einen anderen Ort für Ihren {APPNAME}-Ordner wählen. Alle Ihre Inhalte werden darin gespeichert</translation>
    </message>
    <message>
        <source>Move</source>
        <translation>Verschieben</translation>
    </message>
    <message>
        <source>Autostart {APPNAME} when system starts</source>
        <translation>{APPNAME} beim Systemstart starten</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Erweitert</translation>
    </message>
    <message>
        <source>Troubleshooting</source>
        <translation>Fehlerbehebung</translation>
    </message>
    <message>
        <source>In case you encounter issues while using the application...</source>
        <translation>Falls bei der Nutzung der Anwendung Probleme auftreten...</translation>
    </message>
    <message>
        <source>View log...</source>
        <translation>Protokoll anzeigen...</translation>
    </message>
    <message>
        <source>Logout in progress, please wait...</source>
        <translation>Abmeldung läuft, bitte warten...</translation>
    </message>
    <message>
        <source>Choose your {APPNAME} folder location</source>
        <translation>Speicherort für Ihren {APPNAME}-Ordner wählen</translation>
    </message>
    <message>
        <source>This folder is already your {APPNAME} folder</source>
        <translation>Dieser Ordner ist bereits Ihr {APPNAME}-Ordner</translation>
    </message>
    <message>
        <source>Cannot move inside {APPNAME} folder</source>
        <translation>Verschieben in den {APPNAME}-Ordner nicht möglich</translation>
    </message>
    <message>
        <source>Your {APPNAME} folder cannot be created on a network drive. Please choose another location.</source>
        <translation>Ihr {APPNAME}-Ordner kann nicht auf einem Netzlaufwerk angelegt werden. Bitte wählen Sie einen anderen Speicherort.</translation>
    </message>
    <message>
        <source>Your {APPNAME} folder cannot be created on a removable drive. Please choose another location.</source>
        <translation>Ihr {APPNAME}-Ordner kann nicht auf einem Wechseldatenträger angelegt werden. Bitte wählen Sie einen anderen Speicherort.</translation>
    </message>
    <message>
        <source>A {APPNAME} folder is already present</source>
        <translation>Ein {APPNAME}-Ordner ist dort bereits vorhanden</translation>
    </message>
    <message>
        <source>Your {APPNAME} folder and all its content will be moved from the current location to {destinationPath}</source>
        <translation>Ihr {APPNAME}-Ordner wird mit seinem gesamten Inhalt vom aktuellen Speicherort nach {destinationPath} verschoben</translation>
    </message>
    <message>
        <source>Moving {APPNAME} folder, please wait...</source>
        <translation>{APPNAME}-Ordner wird verschoben, bitte warten...</translation>
    </message>
    <message>
        <source>Error trying to move {APPNAME} folder</source>
        <translation>Fehler beim Verschieben des {APPNAME}-Ordners</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message>
        <source>Reading log files...</source>
        <translation>Protokolldateien werden gelesen...</translation>
    </message>
    <message>
        <source>Sending log...</source>
        <translation>Protokoll wird gesendet...</translation>
    </message>
    <message>
        <source>Log successfully sent</source>
        <translation>Protokoll erfolgreich gesendet</translation>
    </message>
    <message>
        <source>Oops! An error occurred sending the log. Please try again later.</source>
        <translation>Hoppla! Beim Senden des Protokolls ist ein Fehler aufgetreten. Bitte versuchen Sie es später erneut.</translation>
    </message>
    <message>
        <source>Unable to access Contacts, please check Contacts&apos; Privacy Settings in System Preferences</source>
        <translation>Kein Zugriff auf die Kontakte. Bitte überprüfen Sie die Datenschutzeinstellungen für Kontakte in den Systemeinstellungen</translation>
    </message>
    <message>
        <source>Enable contacts</source>
        <translation>Kontakte aktivieren</translation>
    </message>
    <message>
        <source>Your {CONTACTSAPP} address book will be kept in sync with your contacts in {CLOUDSERVICE} and with the address book on all your devices syncing with {CLOUDSERVICE}</source>
        <translation>Ihr {CONTACTSAPP}-Adressbuch wird mit Ihren Kontakten in {CLOUDSERVICE} und mit dem Adressbuch auf allen Ihren Geräten, die mit {CLOUDSERVICE} synchronisieren, abgeglichen</translation>
    </message>
    <message>
        <source>Outlook Contact Folder</source>
        <translation>Outlook-Kontaktordner</translation>
    </message>
    <message>
        <source>Select...</source>
        <translation>Auswählen...</translation>
    </message>
    <message>
        <source>Include subfolders</source>
        <translation>Unterordner einbeziehen</translation>
    </message>
    <message>
        <source>{APPNAME} - Your digital life, simplified</source>
        <translation>{APPNAME} - Ihr digitales Leben, ganz einfach</translation>
    </message>
    <message>
        <source>All of your content will be saved in it</source>
        <translation>Alle Ihre Inhalte werden darin gespeichert</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Durchsuchen</translation>
    </message>
    <message>
        <source>Your folder cannot be created here. Please choose another location</source>
        <translation>Ihr Ordner kann hier nicht angelegt werden. Bitte wählen Sie einen anderen Speicherort</translation>
    </message>
    <message>
        <source>Save space on your computer</source>
        <translation>Sparen Sie Platz auf Ihrem Computer</translation>
    </message>
    <message>
        <source>Select only the folders that you want to keep in sync with this computer and save space</source>
        <translation>Wählen Sie nur die Ordner aus, die mit diesem Computer synchronisiert werden sollen, und sparen Sie Platz</translation>
    </message>
    <message>
        <source>{APPNAME} - What&apos;s new?</source>
        <translation>{APPNAME} - Was ist neu?</translation>
    </message>
    <message>
        <source>Take your stuff always with you</source>
        <translation>Haben Sie Ihre Sachen immer dabei</translation>
    </message>
    <message>
        <source>Move your photos, music and documents to the {APPNAME} folder and keep them accessible from all your devices</source>
        <translation>Verschieben Sie Ihre Fotos, Musik und Dokumente in den {APPNAME}-Ordner und greifen Sie von all Ihren Geräten darauf zu</translation>
    </message>
    <message>
        <source>Keep all your folders in sync</source>
        <translation>Halten Sie alle Ihre Ordner synchron</translation>
    </message>
    <message>
        <source>Starting with this release, only the content inside the {APPNAME} folder is kept in sync with the cloud. To continue synching the folders below with your cloud account, move them into your {APPNAME} folder.</source>
        <translation>Ab dieser Version wird nur noch der Inhalt des {APPNAME}-Ordners mit der Cloud synchronisiert. Damit die folgenden Ordner weiterhin mit Ihrem Cloud-Konto synchronisiert werden, verschieben Sie sie in Ihren {APPNAME}-Ordner.</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Skip this action</source>
        <translation>Diesen Schritt überspringen</translation>
    </message>
    <message>
        <source>Start {APPNAME}</source>
        <translation>{APPNAME} starten</translation>
    </message>
    <message>
        <source>You can choose in the settings, with &quot;Selective sync...&quot;, which folders to keep in sync with this computer</source>
        <translation>In den Einstellungen können Sie unter „Selektive Synchronisierung...“ wählen, welche Ordner mit diesem Computer synchronisiert werden</translation>
    </message>
    <message>
        <source>1 item not synced</source>
        <translation>1 Element nicht synchronisiert</translation>
    </message>
    <message>
        <source>{number} items not synced</source>
        <translation>{number} Elemente nicht synchronisiert</translation>
    </message>
    <message>
        <source>Items not synced</source>
        <translation>Nicht synchronisierte Elemente</translation>
    </message>
    <message>
        <source>The last update left these items out:</source>
        <translation>Bei der letzten Aktualisierung wurden diese Elemente ausgelassen:</translation>
    </message>
    <message>
        <source>Item</source>
        <translation>Element</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>Grund</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>No permission to save it in the cloud</source>
        <translation>Speichern in der Cloud nicht erlaubt</translation>
    </message>
    <message>
        <source>Its name holds characters that are not allowed</source>
        <translation>Der Name enthält unzulässige Zeichen</translation>
    </message>
    <message>
        <source>A folder&apos;s name on its path holds characters that are not allowed</source>
        <translation>Unzulässige Zeichen im Ordnerpfad</translation>
    </message>
    <message>
        <source>Its name is too long for this computer</source>
        <translation>Der Name ist für diesen Computer zu lang</translation>
    </message>
    <message>
        <source>Its path is too long for this computer</source>
        <translation>Der Pfad ist für diesen Computer zu lang</translation>
    </message>
    <message>
        <source>The server gives it a size that is not valid</source>
        <translation>Der Server gibt eine ungültige Größe dafür an</translation>
    </message>
    <message>
        <source>It links to a file outside the synced folder</source>
        <translation>Es verweist auf eine Datei außerhalb des synchronisierten Ordners</translation>
    </message>
    <message>
        <source>A link on this computer stands in its place</source>
        <translation>An seiner Stelle steht auf diesem Computer ein symbolischer Link</translation>
    </message>
    <message>
        <source>It is a link on this computer; links are not synced</source>
        <translation>Es ist ein symbolischer Link auf diesem Computer; Links werden nicht synchronisiert</translation>
    </message>
    <message>
        <source>Empty files are not synced</source>
        <translation>Leere Dateien werden nicht synchronisiert</translation>
    </message>
    <message>
        <source>It is neither a file nor a folder</source>
        <translation>Es ist weder eine Datei noch ein Ordner</translation>
    </message>
    <message>
        <source>Its name is reserved for the sync&apos;s own data</source>
        <translation>Der Name ist für die Daten der Synchronisierung reserviert</translation>
    </message>
    <message>
        <source>Its name is hidden on this computer: hidden items are not synced</source>
        <translation>Der Name ist auf diesem Computer verborgen: Verborgene Objekte werden nicht synchronisiert</translation>
    </message>
    <message>
        <source>Another item here has the same name in another Unicode form</source>
        <translation>Ein anderes Objekt hier hat denselben Namen in einer anderen Unicode-Form</translation>
    </message>
    <message>
        <source>{itemName} is a link on this computer and is not synced</source>
        <translation>{itemName} ist ein symbolischer Link auf diesem Computer und wird nicht synchronisiert</translation>
    </message>
    <message>
        <source>{itemName} is not synced: files of this type are left out</source>
        <translation>{itemName} wird nicht synchronisiert: Dateien dieses Typs werden ausgelassen</translation>
    </message>
    <message>
        <source>{itemName} is too large to be synced</source>
        <translation>{itemName} ist zu groß für die Synchronisierung</translation>
    </message>
    <message>
        <source>{itemName} is empty: empty files are not synced</source>
        <translation>{itemName} ist leer: Leere Dateien werden nicht synchronisiert</translation>
    </message>
    <message>
        <source>{itemName} is not synced: it is neither a file nor a folder</source>
        <translation>{itemName} wird nicht synchronisiert: Es ist weder eine Datei noch ein Ordner</translation>
    </message>
    <message>
        <source>{itemName} is not synced: its name is reserved for the sync&apos;s own data</source>
        <translation>{itemName} wird nicht synchronisiert: Der Name ist für die Daten der Synchronisierung reserviert</translation>
    </message>
    <message>
        <source>{itemName} is not saved on this computer: items with hidden names are not synced</source>
        <translation>{itemName} wird auf diesem Computer nicht gespeichert: Objekte mit verborgenen Namen werden nicht synchronisiert</translation>
    </message>
    <message>
        <source>{itemName} is not synced: another item here has the same name in another Unicode form</source>
        <translation>{itemName} wird nicht synchronisiert: Ein anderes Objekt hier hat denselben Namen in einer anderen Unicode-Form</translation>
    </message>
    <message>
        <source>It cannot be read on this computer: check its permissions</source>
        <translation>Es kann auf diesem Computer nicht gelesen werden: Prüfen Sie die Berechtigungen</translation>
    </message>
    <message>
        <source>{itemName} is not saved in the cloud because it cannot be read on this computer: check its permissions</source>
        <translation>{itemName} wird nicht in der Cloud gespeichert, weil es auf diesem Computer nicht gelesen werden kann: Prüfen Sie die Berechtigungen</translation>
    </message>
    <message>
        <source>It is still being written: it is synced once it is finished</source>
        <translation>Es wird noch geschrieben und wird synchronisiert, sobald es fertig ist</translation>
    </message>
    <message>
        <source>Too large to be synced</source>
        <translation>Zu groß für die Synchronisierung</translation>
    </message>
    <message>
        <source>Files of this type are not synced</source>
        <translation>Dateityp wird nicht synchronisiert</translation>
    </message>
    <message>
        <source>The server refused its content</source>
        <translation>Der Server hat den Inhalt abgelehnt</translation>
    </message>
    <message>
        <source>Its content is missing on the server</source>
        <translation>Der Inhalt fehlt auf dem Server</translation>
    </message>
    <message>
        <source>A virus was found in it</source>
        <translation>Darin wurde ein Virus gefunden</translation>
    </message>
    <message>
        <source>Could not be saved on this computer</source>
        <translation>Lokales Speichern fehlgeschlagen</translation>
    </message>
    <message>
        <source>Could not be uploaded</source>
        <translation>Hochladen fehlgeschlagen</translation>
    </message>
    <message>
        <source>Could not be synced</source>
        <translation>Synchronisierung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Offline. The server cannot be reached.</source>
        <translation>Offline. Der Server ist nicht erreichbar.</translation>
    </message>
    <message>
        <source>A conflict on {itemName} has been detected: your version was kept as {copyName} in your {APPNAME} folder, and {itemName} now holds the version from the server.</source>
        <translation>Bei {itemName} wurde ein Konflikt erkannt: Ihre Version wurde als {copyName} in Ihrem {APPNAME}-Ordner gespeichert, und {itemName} enthält jetzt die Version vom Server.</translation>
    </message>
    <message>
        <source>A conflict on {itemName} has been detected: your version was kept as a copy beside it in your {APPNAME} folder, and {itemName} now holds the version from the server.</source>
        <translation>Bei {itemName} wurde ein Konflikt erkannt: Ihre Version wurde als Kopie daneben in Ihrem {APPNAME}-Ordner gespeichert, und {itemName} enthält jetzt die Version vom Server.</translation>
    </message>
</context>
</TS>

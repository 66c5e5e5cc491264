#include "project/project_file_set.h"

#include "startup/settings.h"

namespace zel {

const char* const kToStagingFolder = "<staging folder>";

namespace {
constexpr bool kReplace = true;  // an existing target is overwritten
constexpr bool kKeep = false;    // an existing target stays
constexpr bool kFiles = false;
constexpr bool kTree = true;
}  // namespace

// Only what a project owns travels: its screens, settings and texts, and its
// layer of the panel's configuration (the .oem and .oe1 to .oe5 fragments,
// melvox.plc, its connection and machine names). What the system transfer
// stages per panel type or patches with the panel's control address
// (netnames.org, zel.plc, regie.plc, keys.ini, baudrate.reg, *.nsk) stays
// the panel's: a project copy would drop the panel's address, and the
// project installation takes netnames.org as the panel's own network names.
//
// Group A: the main project's own files (texts, screen lists, settings and
// configuration fragments), then the job file.
// Group B: pictures and help documents, the screen folders, the further
// settings, the working copies that replace their .ini files, the softkey
// texts, and last the tool data, which the panel keeps once it has them.
const ProjectFileEntry kProjectFileSet[] = {
    // group, name, source subfolder, target (below oem), target name, overwrite, tree
    // ---- A: language files; the old softkey texts travel as .ino ----
    {'A', "re_*.ini", "", "language", "re_*.ino", kReplace, kFiles},
    {'A', "re_*.oe*", "", "language", "", kReplace, kFiles},
    // ---- A: screen lists, versions and settings of the hmi folder ----
    {'A', "hmi.zus", "", "hmi", "", kReplace, kFiles},
    {'A', "hmi.mdi", "", "hmi", "", kReplace, kFiles},
    {'A', "hmi.ver", "", "hmi", "", kReplace, kFiles},
    {'A', "transfer.ini", "", "hmi", "", kReplace, kFiles},
    {'A', "transfer.ver", "", "hmi", "", kReplace, kFiles},
    {'A', "mdebdeax.ini", "", "hmi", "", kReplace, kFiles},
    {'A', "exe.ini", "", "hmi", "", kReplace, kFiles},
    {'A', "summe.reg", "", "hmi", "", kReplace, kFiles},
    {'A', "PHeader.INI", "", "hmi", "", kReplace, kFiles},
    {'A', "ownhelp.ini", "", "hmi", "", kReplace, kFiles},
    {'A', "bf_config.ini", "", "hmi", "", kReplace, kFiles},
    {'A', "version.prj", "", "hmi", "", kReplace, kFiles},
    {'A', "profibus.txt", "", "hmi", "", kReplace, kFiles},
    {'A', "alarmcfg.ini", "", "hmi", "", kReplace, kFiles},
    {'A', "plcalarm.ini", "", "hmi", "", kReplace, kFiles},
    {'A', "trendcfg.ini", "", "hmi", "", kReplace, kFiles},
    {'A', "userkeys.ini", "", "hmi", "", kReplace, kFiles},
    {'A', "nclink.ini", "", "hmi", "", kReplace, kFiles},
    {'A', "diagnose.ini", "", "hmi", "", kReplace, kFiles},
    {'A', "screens.ini", "", "hmi", "", kReplace, kFiles},
    {'A', "usertext.ini", "", "hmi", "", kReplace, kFiles},
    {'A', "maschdat.ini", "", "hmi", "", kReplace, kFiles},
    {'A', "hmiopt.ini", "", "hmi", "", kReplace, kFiles},
    {'A', "colors.ini", "", "hmi", "", kReplace, kFiles},
    {'A', "fonts.ini", "", "hmi", "", kReplace, kFiles},
    {'A', "keyboard.ini", "", "hmi", "", kReplace, kFiles},
    {'A', "version.oe*", "", "hmi", "", kReplace, kFiles},
    {'A', "mps_*.txt", "", "hmi", "", kReplace, kFiles},
    {'A', "usr_*.ini", "", "hmi", "", kReplace, kFiles},
    {'A', "*.xml", "", "hmi", "", kKeep, kFiles},
    // ---- A: connection, task and configuration fragments of oem ----
    {'A', "netnames.ini", "", "", "", kReplace, kFiles},
    {'A', "fremdexe.ini", "", "", "", kReplace, kFiles},  // the staged copy is deleted first
    {'A', "hmi.oem", "", "", "", kReplace, kFiles},
    {'A', "zel.mn", "", "", "", kReplace, kFiles},
    {'A', "melvox.plc", "", "", "", kReplace, kFiles},
    {'A', "station.oem", "", "", "", kReplace, kFiles},
    {'A', "zel.oe*", "", "", "", kReplace, kFiles},
    {'A', "melvox.oe*", "", "", "", kReplace, kFiles},
    {'A', "regie.oe*", "", "", "", kReplace, kFiles},
    {'A', "regie_*.q6", "", "", "", kReplace, kFiles},
    {'A', "keys.oe*", "", "", "", kReplace, kFiles},
    // ---- A: the project's own job file values ----
    // Staged under another name: the job file appears only when the
    // transfer is complete.
    {'A', "hmi_inst.ini", "", kToStagingFolder, kStagedOwnJobFile, kReplace, kFiles},

    // ---- B: pictures, cursors and help documents ----
    {'B', "*.bmp", "", "hmi", "", kReplace, kFiles},
    {'B', "*.png", "", "hmi", "", kReplace, kFiles},
    {'B', "*.dib", "", "hmi", "", kReplace, kFiles},
    {'B', "*.gif", "", "hmi", "", kReplace, kFiles},
    {'B', "*.jpg", "", "hmi", "", kReplace, kFiles},
    {'B', "*.wmf", "", "hmi", "", kReplace, kFiles},
    {'B', "*.emf", "", "hmi", "", kReplace, kFiles},
    {'B', "*.ico", "", "hmi", "", kReplace, kFiles},
    {'B', "*.cur", "", "hmi", "", kReplace, kFiles},
    {'B', "*.pdf", "", "hmi", "", kReplace, kFiles},
    {'B', "*.htm", "", "hmi", "", kReplace, kFiles},
    {'B', "*.chm", "", "hmi", "", kReplace, kFiles},
    {'B', "*.hlp", "", "hmi", "", kReplace, kFiles},
    {'B', "*.html", "", "hmi", "", kReplace, kFiles},
    // ---- B: scripts, user screens, icons, help and pictures of the screens ----
    {'B', "*.*", "script", "hmi\\script", "", kReplace, kFiles},
    {'B', "*.*", "usermask", "hmi\\usermask", "", kReplace, kFiles},
    {'B', "*yyy.*", "hmi", "hmi\\usermask", "", kReplace, kFiles},
    {'B', "*.*", "ico", "hmi\\ico", "", kReplace, kTree},
    {'B', "*.*", "usermask\\hlp", "hlp", "", kReplace, kFiles},
    {'B', "*.*", "NSBMP", "hmi\\NSBMP", "", kReplace, kFiles},
    // ---- B: settings of the hmi folder ----
    {'B', "prefs.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "triggerskript.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "varlayout.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "list.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "LokaleVar.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "grids.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "mdebdeax.org", "", "hmi", "", kReplace, kFiles},
    {'B', "ScriptCfg.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "achsen.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "alarms.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "archiv.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "benutzer.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "bildwahl.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "diagramm.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "dnc.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "drucker.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "eingabe.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "farben.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "fenster.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "kanal.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "lader.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "logbuch.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "magazin.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "masken.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "meldung.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "menue.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "messen.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "ncprog.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "oemtasks.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "palette.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "passwort.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "plcvar.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "programm.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "protokoll.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "rezept.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "schicht.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "service.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "spindel.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "status.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "takt.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "tasten.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "teile.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "variable.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "vorschub.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "wartung.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "werkzeug.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "zaehler.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "zyklen.ini", "", "hmi", "", kReplace, kFiles},
    {'B', "*.cfg", "", "hmi", "", kReplace, kFiles},
    {'B', "HwKonfig*.xml", "", "hmi", "", kReplace, kFiles},
    // ---- B: texts ----
    {'B', "*.txt", "", "language", "", kReplace, kFiles},
    {'B', "*.dat", "", "language", "", kReplace, kFiles},
    {'B', "hmi_*.fkt", "", "language", "", kReplace, kFiles},
    {'B', "nv_*.org", "", "language", "", kReplace, kFiles},
    {'B', "usr_*.com", "", "language", "", kReplace, kFiles},
    {'B', "sk_*.org", "", "language", "", kReplace, kFiles},
    // ---- B: connection names and configuration fragments of oem ----
    {'B', "netnames.ini", "", "", "", kReplace, kFiles},  // a connection's names too
    {'B', "station.ini", "", "", "", kReplace, kFiles},
    {'B', "alarms.oem", "", "", "", kReplace, kFiles},
    {'B', "regie.tl", "", "", "", kReplace, kFiles},
    {'B', "keys.oem", "", "", "", kReplace, kFiles},
    {'B', "machine.oem", "", "", "", kReplace, kFiles},
    {'B', "*.mn", "", "", "", kReplace, kFiles},
    {'B', "plc_*.ini", "", "", "", kReplace, kFiles},
    // ---- B: a project's working copies override its .ini files ----
    {'B', "varlayout.tmp", "", "hmi", "varlayout.ini", kReplace, kFiles},
    {'B', "list.tmp", "", "hmi", "list.ini", kReplace, kFiles},
    {'B', "prefs.tmp", "", "hmi", "prefs.ini", kReplace, kFiles},
    {'B', "LokaleVar.tmp", "", "hmi", "LokaleVar.ini", kReplace, kFiles},
    {'B', "grids.tmp", "", "hmi", "grids.ini", kReplace, kFiles},
    // ---- B: the project's softkey texts, built into sk_xx.txt on the panel ----
    {'B', "sk_*.txt", "", "language", "sk_*.tmp", kReplace, kFiles},
    // ---- B: tool data ----
    {'B', "ordix_*.*", "", "hmi", "", kKeep, kFiles},
    {'B', "tolvra.xml", "", "hmi", "", kKeep, kFiles},
};

const size_t kProjectFileSetSize = sizeof kProjectFileSet / sizeof kProjectFileSet[0];

}  // namespace zel

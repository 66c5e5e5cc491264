/*
 * Fills the tables declared in runtime_file_set.h: the rows a project folder receives from a
 * runtime folder, the fixed language codes, the icon folders and the files a runtime folder must
 * hold. Rows are listed group by group in RuntimeGroup order. Within a group a file may appear
 * twice: once as a kept working copy and once as a replaced reference copy under another name.
 * Both sizes come from sizeof, so rows can be added without editing a count.
 */
#include "project/runtime_file_set.h"

namespace zel {

namespace {
// Values for the overwrite field. faultex_{code}.txt shows the pair: a kKeep row gives the project
// a working copy it may edit, and a kReplace row writes faultex_{code}.org from the runtime every
// time.
constexpr bool kReplace = true;  // follows the runtime
constexpr bool kKeep = false;    // the project's copy stays once it has one

// Group aliases, in the same order as the enum and the table. Language1, Common1 and Common2 rows
// also reach connection folders; Language2 and Main rows reach only the main project.
constexpr RuntimeGroup L1 = RuntimeGroup::Language1;
constexpr RuntimeGroup C1 = RuntimeGroup::Common1;
constexpr RuntimeGroup C2 = RuntimeGroup::Common2;
constexpr RuntimeGroup L2 = RuntimeGroup::Language2;
constexpr RuntimeGroup M = RuntimeGroup::Main;

// Besides Always, each condition has few rows: NotP0 only the 0* and 8* PROFIBUS texts, FixedCodes
// only mps_{code}.txt, and Prefs only prefs.ini.
constexpr RuntimeCondition Always = RuntimeCondition::Always;
constexpr RuntimeCondition NotP0 = RuntimeCondition::NotP0;
constexpr RuntimeCondition Fixed = RuntimeCondition::FixedCodes;
constexpr RuntimeCondition Prefs = RuntimeCondition::Prefs;
}  // namespace

// Used by the single mps_{code}.txt row, which stands for mps_gr.txt, mps_uk.txt, mps_fr.txt and
// mps_it.txt whatever languages the project lists.
const char* const kFixedLanguageCodes[4] = {"gr", "uk", "fr", "it"};

// "ico" comes first because every other entry is a folder inside it.
const char* const kProjectIconFolders[6] = {"ico",          "ico\\ico640",  "ico\\ico800",
                                            "ico\\ico1024", "ico\\ico1280", "ico\\ico1600"};

// Paths are relative to the runtime folder. All four are also rows of the Main group, so this
// check covers files those rows copy.
const char* const kRequiredRuntimeFiles[] = {
    "zelname.exe",
    "oem\\hmi\\hmi.ver",
    "oem\\hmi\\hmi.mdi",
    "oem\\hmi\\prefs.ini",
};
// The header declares the array without a bound, so its length travels as this constant. Here it
// is 4, one for each path above.
const size_t kRequiredRuntimeFilesSize =
    sizeof kRequiredRuntimeFiles / sizeof kRequiredRuntimeFiles[0];

// Everything lands in the project (or connection) folder itself. Reference
// copies (.org, .fko) let the engineering tool show what the runtime
// delivered beside what the project made of it.
const ProjectRuntimeFile kProjectRuntimeFileSet[] = {
    // group, source, name, target name, overwrite, condition
    // ---- texts of every language: working copies and their references ----
    {L1, "oem\\language", "n*_{code}.txt", "", kKeep, Always},
    {L1, "oem\\language", "nv_{code}.txt", "nv_{code}.org", kReplace, Always},
    {L1, "oem\\language", "n2_{code}.txt", "n2.org", kReplace, Always},
    {L1, "oem\\language", "n21_{code}.txt", "n21.org", kReplace, Always},
    {L1, "oem\\language", "n22_{code}.txt", "n22.org", kReplace, Always},
    {L1, "oem\\language", "msg_{code}.txt", "", kKeep, Always},
    {L1, "oem\\language", "faultex_{code}.txt", "", kKeep, Always},
    {L1, "oem\\language", "faultex_{code}.txt", "faultex_{code}.org", kReplace, Always},
    {L1, "oem\\language", "alarm_{code}.txt", "", kKeep, Always},
    {L1, "oem\\language", "alarm_{code}.txt", "alarm_{code}.org", kReplace, Always},
    {L1, "oem\\language", "hmi_{code}.txt", "", kKeep, Always},
    {L1, "oem\\language", "plc_{code}.txt", "", kKeep, Always},
    {L1, "oem\\language", "usr_{code}.txt", "", kKeep, Always},
    {L1, "oem\\language", "*_{code}.dat", "", kKeep, Always},
    {L1, "oem", "header_{code}.txt", "", kKeep, Always},
    {L1, "oem\\language", "sk_{code}.txt", "sk_{code}.org", kReplace, Always},
    // PROFIBUS texts, unless the project has no PROFIBUS ("P0")
    {L1, "oem\\language", "0*_{code}.txt", "", kKeep, NotP0},
    {L1, "oem\\language", "8*_{code}.txt", "", kKeep, NotP0},

    // ---- settings of the panel application a project adapts ----
    {C1, "oem\\hmi", "*.cfg", "", kKeep, Always},
    {C1, "oem", "netnames.ini", "", kKeep, Always},
    {C1, "oem", "fremdexe.ini", "", kKeep, Always},
    {C1, "oem", "melvox.plc", "", kKeep, Always},
    {C1, "oem", "station.ini", "", kKeep, Always},
    {C1, "oem", "keys.oem", "", kKeep, Always},
    {C1, "oem", "machine.oem", "", kKeep, Always},
    {C1, "oem\\hmi", "alarmcfg.ini", "", kKeep, Always},
    {C1, "oem\\hmi", "plcalarm.ini", "", kKeep, Always},
    {C1, "oem\\hmi", "trendcfg.ini", "", kKeep, Always},
    {C1, "oem\\hmi", "userkeys.ini", "", kKeep, Always},
    {C1, "oem\\hmi", "nclink.ini", "", kKeep, Always},
    {C1, "oem\\hmi", "diagnose.ini", "", kKeep, Always},
    {C1, "oem\\hmi", "screens.ini", "", kKeep, Always},
    {C1, "oem\\hmi", "usertext.ini", "", kKeep, Always},
    {C1, "oem\\hmi", "maschdat.ini", "", kKeep, Always},
    {C1, "oem\\hmi", "hmiopt.ini", "", kKeep, Always},
    {C1, "oem\\hmi", "colors.ini", "", kKeep, Always},
    {C1, "oem\\hmi", "fonts.ini", "", kKeep, Always},
    {C1, "oem\\hmi", "keyboard.ini", "", kKeep, Always},
    {C1, "oem\\hmi", "profibus.txt", "", kKeep, Always},  // new lines are merged in later
    {C1, "oem\\hmi", "exe.ini", "", kKeep, Always},
    {C1, "oem\\hmi", "summe.reg", "", kKeep, Always},
    {C1, "oem\\hmi", "PHeader.INI", "", kKeep, Always},
    {C1, "oem\\hmi", "ownhelp.ini", "", kKeep, Always},
    {C1, "oem\\hmi", "bf_config.ini", "", kKeep, Always},
    {C1, "oem\\hmi", "version.prj", "", kKeep, Always},
    {C1, "oem\\hmi", "varlayout.ini", "", kKeep, Always},
    {C1, "oem\\hmi", "list.ini", "", kKeep, Always},
    {C1, "oem\\hmi", "LokaleVar.ini", "", kKeep, Always},
    {C1, "oem\\hmi", "grids.ini", "", kKeep, Always},

    // ---- pictures and documents of the screens; the runtime's version note ----
    {C2, "oem\\hmi", "alarms.ini", "", kKeep, Always},
    {C2, "oem\\hmi", "*.bmp", "", kKeep, Always},
    {C2, "oem\\hmi", "*.png", "", kKeep, Always},
    {C2, "oem\\hmi", "*.gif", "", kKeep, Always},
    {C2, "oem\\hmi", "*.jpg", "", kKeep, Always},
    {C2, "oem\\hmi", "*.wmf", "", kKeep, Always},
    {C2, "oem\\hmi", "*.emf", "", kKeep, Always},
    {C2, "oem\\hmi", "*.ico", "", kKeep, Always},
    {C2, "oem\\hmi", "*.pdf", "", kKeep, Always},
    {C2, "oem\\hmi", "version.hmi", "", kReplace, Always},

    // ---- texts of the main project's languages ----
    {L2, "oem\\language", "sk_{code}.txt", "", kKeep, Always},  // built by the update when missing
    {L2, "oem\\language", "tool_{code}.txt", "", kKeep, Always},
    {L2, "oem", "usr_{code}.com", "", kKeep, Always},
    {L2, "oem\\language", "*_{code}.fkt", "", kReplace, Always},
    {L2, "oem\\language", "*_{code}.fkt", "*_{code}.fko", kReplace, Always},
    {L2, "oem\\language", "help_{code}.txt", "", kReplace, Always},
    {L2, "oem\\language", "info_{code}.txt", "", kReplace, Always},

    // ---- fixed entries of the main project ----
    {M, "oem\\language", "mps_{code}.txt", "", kReplace, Fixed},
    {M, "oem\\hmi", "ScriptCfg.ini", "", kReplace, Always},
    {M, "oem\\hmi", "ScriptObj.ini", "", kReplace, Always},
    {M, "oem\\hmi", "achsen.ini", "", kKeep, Always},
    {M, "oem\\hmi", "archiv.ini", "", kKeep, Always},
    {M, "oem\\hmi", "benutzer.ini", "", kKeep, Always},
    {M, "oem\\hmi", "bildwahl.ini", "", kKeep, Always},
    {M, "oem\\hmi", "diagramm.ini", "", kKeep, Always},
    {M, "oem\\hmi", "dnc.ini", "", kKeep, Always},
    {M, "oem\\hmi", "drucker.ini", "", kKeep, Always},
    {M, "oem\\hmi", "eingabe.ini", "", kKeep, Always},
    {M, "oem\\hmi", "farben.ini", "", kKeep, Always},
    {M, "oem\\hmi", "fenster.ini", "", kKeep, Always},
    {M, "oem\\hmi", "kanal.ini", "", kKeep, Always},
    {M, "oem\\hmi", "*.zus", "", kKeep, Always},
    {M, "oem\\hmi", "*.mdi", "", kKeep, Always},
    {M, "oem\\hmi", "hmi.mdi", "hmi.mdo", kKeep, Always},
    {M, "oem\\hmi", "hmi.ver", "", kKeep, Always},
    {M, "oem\\hmi", "prefs.ini", "", kReplace, Prefs},
    {M, "oem\\hmi", "transfer.ini", "", kKeep, Always},
    {M, "oem\\hmi", "mdebdeax.ini", "", kKeep, Always},
    {M, "oem\\hmi", "mdebdeax.org", "", kKeep, Always},
    {M, "oem\\hmi", "tolvra.xml", "", kKeep, Always},
    {M, "oem\\hmi", "station.xml", "", kKeep, Always},
    {M, "oem\\hmi", "menue.ini", "", kKeep, Always},
    {M, "oem\\hmi", "meldung.ini", "", kKeep, Always},
    {M, "oem\\hmi", "oemtasks.ini", "", kKeep, Always},
    {M, "oem", "netnames.q6", "netnames.org", kKeep, Always},
    // the installer and its shortcut travel to the panel with the project
    {M, "", "zelname.exe", "", kReplace, Always},
    {M, "", "setupvelmora.lnk", "", kReplace, Always},
    {M, "text", "install.bat", "", kReplace, Always},
    {M, "oem\\hmi", "hmi.ver", "", kReplace, Always},
    {M, "oem\\hmi", "hmi.mdi", "", kReplace, Always},
    {M, "oem\\hmi", "hmi.mdi", "hmi.mdo", kReplace, Always},
    {M, "oem\\hmi", "version.chk", "", kReplace, Always},
    {M, "qz\\qz_rt\\lingen\\hmi\\cfg", "qzmasks.cfg", "", kReplace, Always},
    {M, "qz\\qz_rt\\lingen\\hmi\\cfg", "qzscreens.cfg", "", kReplace, Always},
    {M, "qz\\qz_rt\\lingen\\hmi\\lng", "qz_*.lng", "", kReplace, Always},
};

// Counts every row, duplicates included. hmi.ver, for example, is listed twice in the Main group
// (kept, then replaced), and both count.
const size_t kProjectRuntimeFileSetSize = sizeof kProjectRuntimeFileSet / sizeof kProjectRuntimeFileSet[0];

}  // namespace zel

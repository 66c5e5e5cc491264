/*
 * Defines the table of runtime files a system transfer stages, one RuntimeFileEntry per row. Each
 * row gives its group, source and target folders below the runtime and staging folders, a name or
 * pattern, an optional staged name, its kind, install-type digits and a Profibus flag. Rows are
 * laid out by group number, and the order within the table is the order in which files are taken.
 * Only group 7 rows carry install-type strings such as "13" or "04", which the preflight matches
 * against the type's digit to decide which connection files a delivery must hold. Source and
 * target differ only for the script folder, staged as script_intern, and for the database tools
 * moved from oem to MSDE.
 */
#include "systemtransfer/runtime_file_set.h"

namespace zel {

namespace {
// One-letter aliases keep each row on one line. P rows hold "*" or the language mark, D rows take
// every file of one folder, and the single T row copies the brevant tree, which the preflight also
// requires to hold a file.
constexpr auto F = RuntimeEntryKind::File;
constexpr auto P = RuntimeEntryKind::Pattern;
constexpr auto D = RuntimeEntryKind::FolderFiles;
constexpr auto T = RuntimeEntryKind::Tree;
// Set only on the two Profibus message patterns, 01*_%.txt and 02*_%.txt; every other row passes
// false.
constexpr bool kProfibus = true;
}  // namespace

// What the runtime owns on the panel, and only that: its programs and
// components, its texts and screens, its task and key fragments (regie.*,
// zel.hmi, melvox.hmi, keys*.ini, *.nsk) and the connection files of the
// panel type, which the transfer patches with the panel's control address.
// A project's own files (its screens, settings, .oem/.oe* fragments and
// connection names) travel with the project transfer and never appear
// here, so neither delivery undoes the other. The only overlap is what both
// deliveries carry by their format: netnames.ini (a project's connection
// names; the project installation keeps the panel's control address in
// it), oem\hmi\version.prj and the hmi patterns of the configuration group.
const RuntimeFileEntry kRuntimeFileSet[] = {
    // group, source, target, name, staged name, kind, install types, profibus
    // ---- 1: language files, per language ----
    {kLanguageFiles, "oem\\language", "oem\\language", "lang_%.dll", "", P, "", false},
    {kLanguageFiles, "oem\\language", "oem\\language", "hmi_%.txt", "", P, "", false},
    {kLanguageFiles, "oem\\language", "oem\\language", "faultex_%.txt", "", P, "", false},
    {kLanguageFiles, "oem\\language", "oem\\language", "dialog_%.txt", "", P, "", false},
    {kLanguageFiles, "oem\\language", "oem\\language", "units_%.txt", "", P, "", false},
    {kLanguageFiles, "oem\\language", "oem\\language", "tips_%.txt", "", P, "", false},
    {kLanguageFiles, "oem\\language", "oem\\language", "trend_%.txt", "", P, "", false},
    {kLanguageFiles, "oem\\hmi", "oem\\hmi", "hmihelp_%.chm", "", P, "", false},
    {kLanguageFiles, "oem\\hmi", "oem\\hmi", "*_%.hlp", "", P, "", false},
    {kLanguageFiles, "oem", "oem", "readme_%.txt", "", P, "", false},

    // ---- 2: common runtime files: programs and components of oem ----
    {kCommonFiles, "oem", "oem", "panmain.exe", "", F, "", false},
    {kCommonFiles, "oem", "oem", "p7tncsvx.exe", "", F, "", false},
    {kCommonFiles, "oem", "oem", "HeadHMI.exe", "", F, "", false},
    {kCommonFiles, "oem", "oem", "Faultex.exe", "", F, "", false},
    {kCommonFiles, "oem", "oem", "AlarmSrv.exe", "", F, "", false},
    {kCommonFiles, "oem", "oem", "HmiFaultexServer.exe", "", F, "", false},
    {kCommonFiles, "oem", "oem", "shutdown.exe", "", F, "", false},
    {kCommonFiles, "oem", "oem", "AlarmListServer.exe", "", F, "", false},
    {kCommonFiles, "oem", "oem", "header.exe", "", F, "", false},
    {kCommonFiles, "oem", "oem", "reg_cmd.exe", "", F, "", false},
    {kCommonFiles, "oem", "oem", "lumiqrun.exe", "", F, "", false},
    {kCommonFiles, "oem", "oem", "vistrun.exe", "", F, "", false},
    {kCommonFiles, "oem", "oem", "taskdock.exe", "", F, "", false},
    {kCommonFiles, "oem", "oem", "trendsrv.exe", "", F, "", false},
    {kCommonFiles, "oem", "oem", "screenkb.exe", "", F, "", false},
    {kCommonFiles, "oem", "oem", "printscr.exe", "", F, "", false},
    {kCommonFiles, "oem", "oem", "netcheck.exe", "", F, "", false},
    {kCommonFiles, "oem", "oem", "hmiclock.exe", "", F, "", false},
    {kCommonFiles, "oem", "oem", "ScriptObjekt.ocx", "", F, "", false},
    {kCommonFiles, "oem", "oem", "hmigrid.ocx", "", F, "", false},
    {kCommonFiles, "oem", "oem", "sym_ausw.ocx", "", F, "", false},
    {kCommonFiles, "oem", "oem", "hmiobj.ocx", "", F, "", false},
    {kCommonFiles, "oem", "oem", "trendctl.ocx", "", F, "", false},
    {kCommonFiles, "oem", "oem", "zelctr32hmi.dll", "", F, "", false},
    {kCommonFiles, "oem", "oem", "zelctrppghmi.dll", "", F, "", false},
    {kCommonFiles, "oem", "oem", "keyhook.dll", "", F, "", false},
    {kCommonFiles, "oem", "oem", "hmiapi.dll", "", F, "", false},
    {kCommonFiles, "oem", "oem", "plcvar.dll", "", F, "", false},
    {kCommonFiles, "oem", "oem", "ncdata.dll", "", F, "", false},
    {kCommonFiles, "oem", "oem", "hmilog.dll", "", F, "", false},
    {kCommonFiles, "oem", "oem", "brevlink.dll", "", F, "", false},
    {kCommonFiles, "oem", "oem", "hmiprint.dll", "", F, "", false},
    // ---- 2: the runtime's settings, registry files and task fragments ----
    {kCommonFiles, "oem", "oem", "hmi.ini", "", F, "", false},
    {kCommonFiles, "oem", "oem", "keys_xp.ini", "", F, "", false},
    {kCommonFiles, "oem", "oem", "taskdock.ini", "", F, "", false},
    {kCommonFiles, "oem", "oem", "AlarmListServer.reg", "", F, "", false},
    {kCommonFiles, "oem", "oem", "plcmpi.reg", "", F, "", false},
    {kCommonFiles, "oem", "oem", "ncplcmpi.reg", "", F, "", false},
    {kCommonFiles, "oem", "oem", "regie.hmi", "", F, "", false},
    {kCommonFiles, "oem", "oem", "zel.hmi", "", F, "", false},
    {kCommonFiles, "oem", "oem", "melvox.hmi", "", F, "", false},
    {kCommonFiles, "oem", "oem", "velmora.ico", "", F, "", false},
    // ---- 2: the connection file variants of the panel types ----
    {kCommonFiles, "oem", "oem", "netnames.nc", "", F, "", false},
    {kCommonFiles, "oem", "oem", "netnames.q6", "", F, "", false},
    {kCommonFiles, "oem", "oem", "netnames.vx", "", F, "", false},
    {kCommonFiles, "oem", "oem", "netnames.slo", "", F, "", false},
    {kCommonFiles, "oem", "oem", "zel.nc", "", F, "", false},
    {kCommonFiles, "oem", "oem", "zel.q6", "", F, "", false},
    // ---- 2: patterns of oem ----
    {kCommonFiles, "oem", "oem", "regie*.q6", "", P, "", false},
    {kCommonFiles, "oem", "oem", "melvox*.tsk", "", P, "", false},
    {kCommonFiles, "oem", "oem", "hmires*.dll", "", P, "", false},
    {kCommonFiles, "oem", "oem", "lumiq.*", "", P, "", false},
    {kCommonFiles, "oem", "oem", "keyb.*", "", P, "", false},
    {kCommonFiles, "oem", "oem", "*.tlb", "", P, "", false},
    {kCommonFiles, "oem", "oem", "*.hsk", "", P, "", false},
    {kCommonFiles, "oem", "oem", "*.msk", "", P, "", false},
    // ---- 2: oem\hmi ----
    {kCommonFiles, "oem\\hmi", "oem\\hmi", "version.hmi", "", F, "", false},
    {kCommonFiles, "oem\\hmi", "oem\\hmi", "version.prj", "", F, "", false},
    {kCommonFiles, "oem\\hmi", "oem\\hmi", "version.chk", "", F, "", false},
    {kCommonFiles, "oem\\hmi", "oem\\hmi", "version.tl", "", F, "", false},
    {kCommonFiles, "oem\\hmi", "oem\\hmi", "vantrixhwwidget.dll", "", F, "", false},
    {kCommonFiles, "oem\\hmi", "oem\\hmi", "hmiscreens.dll", "", F, "", false},
    {kCommonFiles, "oem\\hmi", "oem\\hmi", "diagctl.ocx", "", F, "", false},
    {kCommonFiles, "oem\\hmi", "oem\\hmi", "hmilayout.dll", "", F, "", false},
    {kCommonFiles, "oem\\hmi", "oem\\hmi", "toolbar.bmp", "", F, "", false},
    {kCommonFiles, "oem\\hmi", "oem\\hmi", "splash.bmp", "", F, "", false},
    {kCommonFiles, "oem\\hmi", "oem\\hmi", "hmicolor.pal", "", F, "", false},
    {kCommonFiles, "oem\\hmi", "oem\\hmi", "hmisound.wav", "", F, "", false},
    {kCommonFiles, "oem\\hmi", "oem\\hmi", "std*.hmi", "", P, "", false},
    {kCommonFiles, "oem\\hmi", "oem\\hmi", "*.tpl", "", P, "", false},
    // ---- 2: fonts, pictures, icons, tool data, scripts, the panel application ----
    {kCommonFiles, "oem\\language", "oem\\language", "*.fon", "", P, "", false},
    {kCommonFiles, "oem\\hmi\\diagbmp", "oem\\hmi\\diagbmp", "*.*", "", D, "", false},
    {kCommonFiles, "oem\\hmi\\ico\\ico640", "oem\\hmi\\ico\\ico640", "*.*", "", D, "", false},
    {kCommonFiles, "oem\\hmi\\ico\\ico800", "oem\\hmi\\ico\\ico800", "*.*", "", D, "", false},
    {kCommonFiles, "oem\\hmi\\ico\\ico1024", "oem\\hmi\\ico\\ico1024", "*.*", "", D, "", false},
    {kCommonFiles, "oem\\hmi\\ico\\ico1280", "oem\\hmi\\ico\\ico1280", "*.*", "", D, "", false},
    {kCommonFiles, "oem\\hmi\\ico\\ico1600", "oem\\hmi\\ico\\ico1600", "*.*", "", D, "", false},
    {kCommonFiles, "oem\\hmi\\tolvra", "oem\\hmi\\tolvra", "*.*", "", D, "", false},
    {kCommonFiles, "oem\\hmi\\script", "oem\\hmi\\script_intern", "*.*", "", D, "", false},
    {kCommonFiles, "brevant", "brevant", "*.*", "", T, "", false},

    // ---- 3: language screens, per language ----
    {kLanguageScreens, "oem\\language", "oem\\language", "sk_%.hmi", "", P, "", false},
    {kLanguageScreens, "oem\\language", "oem\\language", "mask_%.hmi", "", P, "", false},
    {kLanguageScreens, "oem\\language", "oem\\language", "menu_%.hmi", "", P, "", false},
    {kLanguageScreens, "oem\\language", "oem\\language", "diag_%.hmi", "", P, "", false},

    // ---- 4: the NC location table ----
    {kConfigStem, "oem", "oem", "Ncloc202.*", "", P, "", false},

    // ---- 5: message files, per language ----
    {kLanguageMessages, "oem\\language", "oem\\language", "msg_%.txt", "", P, "", false},
    {kLanguageMessages, "oem\\language", "oem\\language", "plcmsg_%.txt", "", P, "", false},
    {kLanguageMessages, "oem\\language", "oem\\language", "ncmsg_%.txt", "", P, "", false},
    {kLanguageMessages, "oem\\language", "oem\\language", "drvmsg_%.txt", "", P, "", false},
    {kLanguageMessages, "oem\\language", "oem\\language", "01*_%.txt", "", P, "", kProfibus},
    {kLanguageMessages, "oem\\language", "oem\\language", "02*_%.txt", "", P, "", kProfibus},
    {kLanguageMessages, "oem", "oem", "errtext_%.com", "", P, "", false},
    {kLanguageMessages, "oem", "oem", "errtext_%.txt", "", P, "", false},
    {kLanguageMessages, "oem\\hmi", "oem\\hmi", "*_%.com", "", P, "", false},

    // ---- 6: configuration files ----
    {kConfigFiles, "oem\\hmi", "oem\\hmi", "*.ini", "", P, "", false},
    {kConfigFiles, "oem\\hmi", "oem\\hmi", "*.cfg", "", P, "", false},
    {kConfigFiles, "oem\\hmi", "oem\\hmi", "*.ico", "", P, "", false},
    {kConfigFiles, "oem\\hmi", "oem\\hmi", "*.dat", "", P, "", false},
    {kConfigFiles, "oem\\hmi", "oem\\hmi", "*.mdi", "", P, "", false},
    {kConfigFiles, "oem\\hmi", "oem\\hmi", "*.ver", "", P, "", false},
    {kConfigFiles, "oem\\hmi", "oem\\hmi", "*.zus", "", P, "", false},
    {kConfigFiles, "oem\\hmi", "oem\\hmi", "*.txt", "", P, "", false},
    {kConfigFiles, "oem\\hmi", "oem\\hmi", "*.reg", "", P, "", false},
    {kConfigFiles, "oem\\hmi", "oem\\hmi", "*.hmi", "", P, "", false},
    {kConfigFiles, "oem", "oem", "plcconf.ini", "", F, "", false},
    {kConfigFiles, "oem", "oem", "ncconf.ini", "", F, "", false},
    {kConfigFiles, "oem", "oem", "drivecfg.ini", "", F, "", false},
    {kConfigFiles, "oem", "oem", "iomap.ini", "", F, "", false},
    {kConfigFiles, "oem", "oem", "sysmon.ini", "", F, "", false},

    // ---- 7: connection files of the install type (0 Q6, 1 NC, 3 VX, 4 Slot) ----
    {kConnectionFiles, "oem", "oem", "zel.nc", "zel.plc", F, "13", false},
    {kConnectionFiles, "oem", "oem", "ncplcmpi.reg", "baudrate.reg", F, "13", false},
    {kConnectionFiles, "oem", "oem", "netnames.nc", "netnames.ini", F, "1", false},
    {kConnectionFiles, "oem", "oem", "netnames.nc", "netnames.org", F, "1", false},
    {kConnectionFiles, "oem", "oem", "netnames.vx", "netnames.ini", F, "3", false},
    {kConnectionFiles, "oem", "oem", "netnames.vx", "netnames.org", F, "3", false},
    {kConnectionFiles, "oem", "oem", "*.nsk", "", P, "04", false},
    {kConnectionFiles, "oem", "oem", "keys.ini", "", F, "04", false},
    {kConnectionFiles, "oem", "oem", "zel.q6", "zel.plc", F, "04", false},
    {kConnectionFiles, "oem", "oem", "regie.q6", "regie.plc", F, "04", false},
    {kConnectionFiles, "oem", "oem", "plcmpi.reg", "baudrate.reg", F, "04", false},
    {kConnectionFiles, "oem", "oem", "netnames.q6", "netnames.ini", F, "0", false},
    {kConnectionFiles, "oem", "oem", "netnames.q6", "netnames.org", F, "0", false},
    {kConnectionFiles, "oem", "oem", "netnames.slo", "netnames.ini", F, "4", false},
    {kConnectionFiles, "oem", "oem", "netnames.slo", "netnames.org", F, "4", false},

    // ---- 10: components of the delivery's root ----
    {kRootComponents, "", "", "MSCOMCTL.ocx", "", F, "", false},
    {kRootComponents, "", "", "Mscomct2.ocx", "", F, "", false},
    {kRootComponents, "", "", "Msscript.ocx", "", F, "", false},
    {kRootComponents, "", "", "msflxgrd.ocx", "", F, "", false},
    {kRootComponents, "", "", "Mschrt20.ocx", "", F, "", false},
    {kRootComponents, "", "", "gdiplus.dll", "", F, "", false},
    {kRootComponents, "", "", "msvcr71.dll", "", F, "", false},
    {kRootComponents, "", "", "msvcp71.dll", "", F, "", false},
    {kRootComponents, "", "", "Desktop_anzeigen.scf", "", F, "", false},
    {kRootComponents, "", "", "levelm.ocx", "", F, "", false},
    {kRootComponents, "", "", "dctl.ocx", "", F, "", false},
    {kRootComponents, "", "", "ListBox.dll", "", F, "", false},
    {kRootComponents, "", "", "SoftkeysNew.dll", "", F, "", false},
    {kRootComponents, "", "", "arj.exe", "", F, "", false},

    // ---- 15: database tools, from oem to MSDE ----
    {kDatabaseTools, "oem", "MSDE", "dbsetup.exe", "", F, "", false},
    {kDatabaseTools, "oem", "MSDE", "dbcheck.exe", "", F, "", false},
    {kDatabaseTools, "oem", "MSDE", "dbbackup.exe", "", F, "", false},
    {kDatabaseTools, "oem", "MSDE", "dbrestore.exe", "", F, "", false},
    {kDatabaseTools, "MSDE", "MSDE", "DBServerTask.*", "", P, "", false},
};

// The count follows the array's size at compile time, so it stays right when rows are added or
// removed. MissingFromDelivery walks the table with it.
const size_t kRuntimeFileSetSize = sizeof kRuntimeFileSet / sizeof kRuntimeFileSet[0];

}  // namespace zel

// The configuration file's keywords and the words of a custom drop-file line, each written
// once with its position's name: the readers act on a word by its position in od_control's
// tables, so adding a word here gives it its text, its position and room in the tables at once.
#pragma once

// Each entry is X(POSITION, "Text"); the position is named KW_POSITION (a keyword) or
// CL_POSITION (a custom-line word), and the text is the default a program may rename.
#define OD_CFG_KEYWORDS(X)                                    \
    X(NODE, "Node")                                           \
    X(BBSDIR, "BBSDir")                                       \
    X(DOORDIR, "DoorDir")                                     \
    X(LOGFILENAME, "LogFileName")                             \
    X(DISABLELOGGING, "DisableLogging")                       \
    X(SUNDAYPAGINGHOURS, "SundayPagingHours")                 \
    X(MONDAYPAGINGHOURS, "MondayPagingHours")                 \
    X(TUESDAYPAGINGHOURS, "TuesdayPagingHours")               \
    X(WEDNESDAYPAGINGHOURS, "WednesdayPagingHours")           \
    X(THURSDAYPAGINGHOURS, "ThursdayPagingHours")             \
    X(FRIDAYPAGINGHOURS, "FridayPagingHours")                 \
    X(SATURDAYPAGINGHOURS, "SaturdayPagingHours")             \
    X(MAXIMUMDOORTIME, "MaximumDoorTime")                     \
    X(SYSOPNAME, "SysopName")                                 \
    X(SYSTEMNAME, "SystemName")                               \
    X(SWAPPINGDISABLE, "SwappingDisable")                     \
    X(SWAPPINGDIR, "SwappingDir")                             \
    X(SWAPPINGNOEMS, "SwappingNoEMS")                         \
    X(LOCKEDBPS, "LockedBPS")                                 \
    X(SERIALPORT, "SerialPort")                               \
    X(CUSTOMFILENAME, "CustomFileName")                       \
    X(CUSTOMFILELINE, "CustomFileLine")                       \
    X(INACTIVITYTIMEOUT, "InactivityTimeout")                 \
    X(PAGEDURATION, "PageDuration")                           \
    X(CHATUSERCOLOUR, "ChatUserColour")                       \
    X(CHATSYSOPCOLOUR, "ChatSysopColour")                     \
    X(FILELISTTITLECOLOUR, "FileListTitleColour")             \
    X(FILELISTNAMECOLOUR, "FileListNameColour")               \
    X(FILELISTSIZECOLOUR, "FileListSizeColour")               \
    X(FILELISTDESCRIPTIONCOLOUR, "FileListDescriptionColour") \
    X(FILELISTOFFLINECOLOUR, "FileListOfflineColour")         \
    X(PERSONALITY, "Personality")                             \
    X(NOFOSSIL, "NoFossil")                                   \
    X(PORTADDRESS, "PortAddress")                             \
    X(PORTIRQ, "PortIRQ")                                     \
    X(RECEIVEBUFFER, "ReceiveBuffer")                         \
    X(TRANSMITBUFFER, "TransmitBuffer")                       \
    X(PAGEPROMPTCOLOUR, "PagePromptColour")                   \
    X(LOCALMODE, "LocalMode")                                 \
    X(POPUPMENUTITLECOLOUR, "PopupMenuTitleColour")           \
    X(POPUPMENUBORDERCOLOUR, "PopupMenuBorderColour")         \
    X(POPUPMENUTEXTCOLOUR, "PopupMenuTextColour")             \
    X(POPUPMENUKEYCOLOUR, "PopupMenuKeyColour")               \
    X(POPUPMENUHIGHLIGHTCOLOUR, "PopupMenuHighlightColour")   \
    X(POPUPMENUHIGHKEYCOLOUR, "PopupMenuHighKeyColour")       \
    X(NOFIFO, "NoFIFO")                                       \
    X(FIFOTRIGGERSIZE, "FIFOTriggerSize")

// An entry's place in this list is its number: IGNORE is 0, COMPORT 1, and so on to RIP at 24. An
// entry put in the middle moves all those after it up by one, in the enum and in the default texts
// together, so code must use the CL_ names and not bare numbers. Each line but the last ends in a
// backslash; a word added after RIP needs one on RIP's line too, or the list stops there.
#define OD_CFG_LINE_WORDS(X)            \
    X(IGNORE, "Ignore")                 \
    X(COMPORT, "ComPort")               \
    X(FOSSILPORT, "FossilPort")         \
    X(MODEMBPS, "ModemBPS")             \
    X(LOCALMODE, "LocalMode")           \
    X(USERNAME, "UserName")             \
    X(USERFIRSTNAME, "UserFirstName")   \
    X(USERLASTNAME, "UserLastName")     \
    X(ALIAS, "Alias")                   \
    X(HOURSLEFT, "HoursLeft")           \
    X(MINUTESLEFT, "MinutesLeft")       \
    X(SECONDSLEFT, "SecondsLeft")       \
    X(ANSI, "ANSI")                     \
    X(AVATAR, "AVATAR")                 \
    X(PAGEPAUSING, "PagePausing")       \
    X(SCREENLENGTH, "ScreenLength")     \
    X(SCREENCLEARING, "ScreenClearing") \
    X(SECURITY, "Security")             \
    X(CITY, "City")                     \
    X(NODE, "Node")                     \
    X(SYSOPNAME, "SysopName")           \
    X(SYSOPFIRSTNAME, "SysopFirstName") \
    X(SYSOPLASTNAME, "SysopLastName")   \
    X(SYSTEMNAME, "SystemName")         \
    X(RIP, "RIP")

// Handed to a list as its X, this turns X(NODE, "Node") into "KW_NODE," and drops the text.
// Because ## joins the word as it is written, a macro that happens to be called NODE is not
// expanded first. The comma after each name lets the entries follow one another inside the enum's
// braces, with the count's name closing the row. The list itself stays defined, so that another
// helper can take the texts from the same entries in the same order.
#define OD_CFG_KEYWORD_POSITION(position, text) KW_##position,
// The prefix differs because both enums are unscoped and put their names in the same scope, while
// the lists share some words: SYSOPNAME is KW_SYSOPNAME, 13, in one and CL_SYSOPNAME, 20, in the
// other. No entry sets a value, so numbering starts at 0 and the name after the last entry equals
// the number of entries: OD_CFG_LINES_COUNT is 25, one past CL_RIP. It must stay last, since it
// gives the table of default words its size.
#define OD_CFG_LINE_POSITION(position, text) CL_##position,

// Positions in od_cfg_text.
enum od_cfg_keyword : int { OD_CFG_KEYWORDS(OD_CFG_KEYWORD_POSITION) OD_CFG_TEXT_COUNT };
// Positions in od_cfg_lines.
enum od_cfg_line_word : int { OD_CFG_LINE_WORDS(OD_CFG_LINE_POSITION) OD_CFG_LINES_COUNT };

#undef OD_CFG_KEYWORD_POSITION
#undef OD_CFG_LINE_POSITION

#pragma once
// Fixed texts the program shows: captions, labels and messages.

inline constexpr const char* kAppTitle = "Tidewell";
inline constexpr const char* kLocalMachine = "Local Machine";
inline constexpr const char* kRemoteHost = "Remote Host";
inline constexpr const char* kPlaceholder = "dummy";
inline constexpr const char* kIdleMessage = "For Help, press F1";
inline constexpr const char* kLengthyProcess = "This is a lengthy process, do you want to continue.";

// Context menu labels of the two refresh commands.
inline constexpr const char* kResynchFolder = "Resynch &Folder";
inline constexpr const char* kResynchAll = "Resynch &All";

// Property sheets.
inline constexpr const char* kEnterInteger = "Please enter an integer.";
inline constexpr const char* kProfileDiscarded =
    "The profile or change was discarded since there was no profile name had been specified";

// Connecting.
inline constexpr const char* kCloseConnection = "This will close current connection";
inline constexpr const char* kConnectFailed =
    "An exception occurred when attempting to create an FTP connection.\r\n  Please check your internet configuration "
    "and make sure your environment\r\n is set up with WININET.DLL in the path.";
inline constexpr const char* kRootMissing = "The initial remote root directory specified on the profile does not exist";

// Copying.
inline constexpr const char* kStopCopyAndQuit = "A copy is in progress. Stop it and quit?";
// A wait for a server (or a listing of very many entries) that outlasts a quarter second.
inline constexpr const char* kWaitingTitle = "Please Wait";
inline constexpr const char* kWaitingForServer = "Waiting for the server...";
inline constexpr const char* kStopWaitingAndQuit = "The program is waiting for a server. Stop waiting and quit?";
inline constexpr const char* kFailedToCopy = "Failed to copy file";
// What a copy did otherwise than asked plainly, listed with the failures when it ends.
inline constexpr const char* kSkipped = "Skipped";
inline constexpr const char* kRenamed = "Copied under another name";
inline constexpr const char* kResumed = "Resumed";
inline constexpr const char* kNotResumed = "Copied again from the start";
inline constexpr const char* kFailedToCreateDirectory = "Failed to create directory";
// What a copy left out, each listed with its path and reason when the copy ends.
inline constexpr const char* kFailedToReadDirectory = "Failed to read directory";
inline constexpr const char* kListedIncompletely = "Directory listed incompletely";
inline constexpr const char* kLinkNotFollowed = "Link to a directory not followed";
inline constexpr const char* kTooDeep = "Directory too deep to copy";
inline constexpr const char* kCopyIntoItself = "A directory cannot be copied into itself or into a directory below it.";

// Directory and file operations.
inline constexpr const char* kNewFolder = "New Folder";
inline constexpr const char* kFailedToRenameDirectory = "Failed to rename directory";
inline constexpr const char* kFailedToRenameFile = "Failed to rename file";
inline constexpr const char* kFailedToDeleteFile = "Failed to delete file";
inline constexpr const char* kFailedToDeleteDirectory = "Failed to delete directory";
// The reason given below one of the messages above for a name that cannot be used.
inline constexpr const char* kNotAName = "A name cannot be empty, \".\" or \"..\", or contain \"/\" or a control character.";
inline constexpr const char* kInUseByCopy = "A copy in the transfer queue reads or writes this; it can be deleted or renamed once its copies have ended:";
inline constexpr const char* kKeptCopiesOffer = "Copies were left unfinished when Tidewell last closed. Copy them now? Files partly copied can be resumed.";
inline constexpr const char* kKeptCopiesUnreachable = "These copies were not queued again: no connection or host profile reaches their server, or the login was cancelled:";
inline constexpr const char* kUnfinishedCopiesQuit = "Copies in the transfer queue have not finished. Cancel them and quit? What was not copied is offered again at the next start.";

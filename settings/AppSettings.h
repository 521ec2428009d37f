#pragma once
// The application-wide settings held by the application object for the whole run.

enum SortedBy : int { SortByName = 0, SortByDate = 1, SortByType = 2 };
enum ConnectionType : int { LocalRemote = 0, RemoteRemote = 1 };

struct AppSettings {
    int sortedBy = SortByName;            ///< order of the file lists
    int connectionType = LocalRemote;     ///< which machines the two regions browse
};

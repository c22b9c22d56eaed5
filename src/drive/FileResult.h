#pragma once

// What a file service, or a drive, gives where it has no value to return:
// done, or why not, in the numbers DOS gives its results (a caller that
// shows one shows that number).
enum class FileResult : int {
  Done = 0,
  Failed = -1,  // no more to tell than that it failed
  FileNotFound = 2,
  PathNotFound = 3,
  AccessDenied = 5,
  NoMoreFiles = 18,  // a search has given every entry it finds
};

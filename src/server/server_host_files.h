// The workspace files of a server session, kept on the client's disc: the
// whole-file operations of )SAVE, )LOAD, )COPY, )PCOPY, )DROP, )LIB, )OUT
// and )IN go to the client as requests on the task link, which the client serves
// inside its own library and Documents folders.  Nothing is read or
// written on the server's disc.  A client that does not tell its folders
// leaves the session with the server's own files, as before.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/files/workspace_files.h"
#include "host/files/workspace_paths.h"

namespace zelk {

class ClientHostServices;
class ServerTask;

class ClientWorkspaceFiles final : public WorkspaceFileCalls {
 public:
  // The error number of a failure the client reported; its text is the
  // client's, asked for at once.
  static constexpr int32_t kClientError = -2;

  // The requests go through the task's host services.
  ClientWorkspaceFiles(ServerTask& task, ClientHostServices& services,
                       LibraryFoldersSource serverFolders)
      : task_(task), services_(services), serverFolders_(std::move(serverFolders)) {}

  // The client's folders as library folders (the server's own when the
  // client does not tell them).
  LibraryFolders Folders();

  // The single calls reach no file on this side while the client keeps the
  // files.
  int Open(const char* path, int flags, mode_t mode) override;
  int MakeTemporary(char* pathTemplate, mode_t mode) override;
  int Unlink(const char* path) override;
  int Rename(const char* from, const char* to) override;

  int SaveWhole(const std::string& path, std::span<const std::span<const uint8_t>> pieces, int32_t& osError,
                const SaveBeforeRename& beforeRename = {}, SavePlace* place = nullptr) override;
  // A file of the client's is not this machine's to tell.
  std::optional<FileIdentity> IdentityOf(const std::string& path) override;
  bool NameHolds(const std::string& path) override;
  int ProbeWhole(const std::string& path, size_t count, uint8_t* buffer, int32_t& osError,
                 const std::function<bool()>& stop = {}) override;
  int64_t WholeSize(const std::string& path, int32_t& osError) override;
  int DeleteWhole(const std::string& path, int32_t& osError) override;
  std::vector<std::string> WorkspaceNames(const std::string& folder, char firstLetter) override;
  int FolderMatrix(const std::string& folder, uint8_t* destination, int64_t room) override;
  int WriteWhole(const std::string& path, std::span<const uint8_t> bytes, int32_t& osError) override;
  int ReadWhole(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes, int32_t& osError) override;
  std::string ErrorText(int32_t osError) override;

 private:
  bool OnClient();
  // A failing status of the services: 3 takes the error number, and for
  // a failure the client reported, the client's text of it.
  int Failed(int status, int32_t& osError);

  ServerTask& task_;
  ClientHostServices& services_;
  LibraryFoldersSource serverFolders_;
  std::string clientErrorText_;
};

}  // namespace zelk

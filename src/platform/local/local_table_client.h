#pragma once
// A table client of the table service of this process (LocalTables). What the service sends
// reaches the listener at the start of the World's next frame; while connected, each frame of
// the World also brings the service up to its clock, so that the table's countdowns and turn
// clocks run with nothing sent.
#include <memory>

#include "platform/local/local_tables.h"
#include "platform/queued_table_client.h"

namespace platform::local {

class LocalTableClient final : public QueuedTableClient {
  public:
    LocalTableClient(LocalTables& tables, engine::World& world);
    ~LocalTableClient() override;

  private:
    void OpenLink(const std::string& userId, const std::string& token,
                  std::uint64_t epoch) override;
    void CloseLink() override;
    void SendToService(std::string frame) override;
    // Ticks the service at the start of each frame while connected.
    void Pump();

    LocalTables& _tables;
    services::tables::ClientId _connection = 0;
    bool _pumping = false;
    std::shared_ptr<char> _alive = std::make_shared<char>(0);
};

}  // namespace platform::local

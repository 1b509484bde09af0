-- Received data packages and the transfer settings shared by the client and
-- the receiver.

-- One row per received data package. The receiver writes the package's
-- description with the status '未入库'; the client's received-data lists
-- import it ('已入库', RECEIVEDATE) and show only rows with FLAG '0'.
CREATE TABLE SYS_DATARECEIVE_INFO (
  ID            bigserial PRIMARY KEY,
  ORGNAME       varchar(200),
  ORGCODE       varchar(200),
  DATATYPE      varchar(50),
  SENDDATE      varchar(20),
  REPORTPERIOD  varchar(100),
  PACKAGESTATUS varchar(20),
  FULLNAME      varchar(600),
  RECEIVEDATE   varchar(8),
  FLAG          varchar(1) DEFAULT '0'
);
CREATE INDEX SYS_DATARECEIVE_INFO_FULLNAME ON SYS_DATARECEIVE_INFO (FULLNAME);

-- The transfer settings: one row, rewritten as a whole on every change.
-- SERVIP/SERVPORT: the superior's receiver that this installation sends to;
-- CLIENTPORT: the port this installation's receiver listens on (empty: 9898).
CREATE TABLE TRANSSET (
  DATE       varchar(30),
  SERVIP     varchar(100),
  SERVPORT   varchar(10),
  CLIENTPORT varchar(10)
);

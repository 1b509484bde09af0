-- Stored queries: fixed queries of the general search and their conditions,
-- the conditions of measures and check rules, the columns of the record
-- lists, and the measures themselves.
--
-- Conditions store the enumerator names of their operator ("coEqual"), link
-- ("clAnd") and value type ("cvNormal"); MODELFLAG names the module that owns
-- a row ("SEARCH", "MEASURE", "INFOCHECK"), so owners of different modules
-- never share conditions even when their identifiers are equal.

CREATE TABLE SQL_BUILDER (
  ID              serial       PRIMARY KEY,
  RELATIONID      varchar(50)  NOT NULL,
  CAPTION         varchar(100) DEFAULT '',
  TYPE            varchar(15)  DEFAULT '',
  ISSYSTEM        varchar(1),
  RELATION        varchar(255) DEFAULT '',
  REMARKS         varchar(255) DEFAULT ''
);
CREATE INDEX SQL_BUILDER_TYPE ON SQL_BUILDER (TYPE);

CREATE TABLE SQL_CONDITION (
  BUILDERID       varchar(50)   NOT NULL,
  ORDERNUM        integer       NOT NULL DEFAULT 0,
  FIELDNAME       varchar(64)   DEFAULT '',
  TABLENAME       varchar(64)   DEFAULT '',
  LBRACKET        varchar(50)   DEFAULT '',
  OPERATOR        varchar(30)   DEFAULT '',
  RBRACKET        varchar(50)   DEFAULT '',
  CONDITIONLINK   varchar(10)   DEFAULT '',
  VALUE           varchar(4000) DEFAULT '',
  TEXT            varchar(4000) DEFAULT '',
  REMARKS         varchar(8000) DEFAULT '',
  MODELFLAG       varchar(20)   NOT NULL,
  VALUETYPE       varchar(20)   DEFAULT 'cvNormal',
  COMPUTEFIELD    varchar(2000) DEFAULT ''
);
CREATE INDEX SQL_CONDITION_OWNER ON SQL_CONDITION (BUILDERID, MODELFLAG, ORDERNUM);

-- Columns of the record lists, in table order (rows are inserted without a
-- column list). One set serves all users, stored under "admin". The rows of
-- A0000, SORTID and A0160 are fixed: the client never deletes or writes them.
CREATE TABLE INFORMATIONLISTITEM (
  USERNAME        varchar(30)  NOT NULL DEFAULT 'admin',
  TABLENAME       varchar(64)  NOT NULL,
  FIELDNAME       varchar(64)  NOT NULL,
  BUSINESSTYPE    varchar(30)  NOT NULL,
  SORTID          integer      NOT NULL DEFAULT 0
);
CREATE INDEX INFORMATIONLISTITEM_BUSINESS ON INFORMATIONLISTITEM (USERNAME, BUSINESSTYPE, SORTID);

-- Reserved for stored output columns.
CREATE TABLE SQL_FIELD (
  ID              integer      NOT NULL,
  ORDERNUM        integer      DEFAULT 0,
  FUNCTION        varchar(100) DEFAULT '',
  TABLENAME       varchar(64)  DEFAULT '',
  FIELDNAME       varchar(64)  DEFAULT ''
);

-- Measures and measure sets (ISCATEGORY "1"); fixed measures have
-- ISSTATISTIC "1". CONDITION is the condition as SQL, DESCRIPTION in words,
-- FROMTABLE the sets it needs; its condition rows are in SQL_CONDITION under
-- BUILDERID = MEASUREID and MODELFLAG "MEASURE".
CREATE TABLE T_MANAGER_MEASURE (
  MEASUREID       varchar(50)   NOT NULL PRIMARY KEY,
  MEASURENAME     varchar(100)  DEFAULT '',
  PARENTID        varchar(50)   DEFAULT '',
  REMARKS         varchar(500)  DEFAULT '',
  ISCATEGORY      varchar(1)    DEFAULT '0',
  SORTID          integer       DEFAULT 0,
  ISSTATISTIC     varchar(1)    DEFAULT '0',
  CONDITION       text          DEFAULT '',
  DESCRIPTION     text          DEFAULT '',
  SQLTEXT         text          DEFAULT '',
  FROMTABLE       varchar(500)  DEFAULT '',
  MAINTABLE       varchar(64)   DEFAULT '',
  TESTSELECT      text          DEFAULT ''
);

-- Default list columns of each business. Person lists start with the fixed
-- columns A01.A0000, A01.SORTID and A01.A0160; the organization list with its
-- key D0107 and its order SORTID. Multi-record sets are read through their
-- latest-record views, so each person stays one row.
INSERT INTO INFORMATIONLISTITEM (USERNAME, TABLENAME, FIELDNAME, BUSINESSTYPE, SORTID) VALUES
('admin', 'D01', 'D0107',  'PartyOrg', 0),
('admin', 'D01', 'SORTID', 'PartyOrg', 1),
('admin', 'D01', 'D0101',  'PartyOrg', 2),
('admin', 'D01', 'D0121',  'PartyOrg', 3),
('admin', 'D01', 'D0123',  'PartyOrg', 4),
('admin', 'D01', 'D0144',  'PartyOrg', 5),
('admin', 'D01', 'D0174',  'PartyOrg', 6),
('admin', 'D01', 'D0171',  'PartyOrg', 7),
('admin', 'D01', 'D0177',  'PartyOrg', 8),
('admin', 'D01', 'D0193',  'PartyOrg', 9),

('admin', 'A01', 'A0000',  'PartyMember', 0),
('admin', 'A01', 'SORTID', 'PartyMember', 1),
('admin', 'A01', 'A0160',  'PartyMember', 2),
('admin', 'A01', 'A0101',  'PartyMember', 3),
('admin', 'A01', 'A0104',  'PartyMember', 4),
('admin', 'A01', 'A0107A', 'PartyMember', 5),
('admin', 'A01', 'A0117',  'PartyMember', 6),
('admin', 'A01', 'A0111',  'PartyMember', 7),
('admin', 'A01', 'A0159',  'PartyMember', 8),
('admin', 'C02', 'C0201A', 'PartyMember', 9),
('admin', 'C02', 'C0217',  'PartyMember', 10),
('admin', 'A08', 'A0801',  'PartyMember', 11),
('admin', 'A98', 'A9811',  'PartyMember', 12),

('admin', 'A01', 'A0000',  'ApplyPartyMember', 0),
('admin', 'A01', 'SORTID', 'ApplyPartyMember', 1),
('admin', 'A01', 'A0160',  'ApplyPartyMember', 2),
('admin', 'A01', 'A0101',  'ApplyPartyMember', 3),
('admin', 'A01', 'A0104',  'ApplyPartyMember', 4),
('admin', 'A01', 'A0107A', 'ApplyPartyMember', 5),
('admin', 'A01', 'A0117',  'ApplyPartyMember', 6),
('admin', 'A01', 'A0159',  'ApplyPartyMember', 7),
('admin', 'C01', 'C0101',  'ApplyPartyMember', 8),
('admin', 'C01', 'C0177',  'ApplyPartyMember', 9),
('admin', 'C01', 'C0181',  'ApplyPartyMember', 10),
('admin', 'A08', 'A0801',  'ApplyPartyMember', 11),
('admin', 'A98', 'A9811',  'ApplyPartyMember', 12),

('admin', 'A01', 'A0000',  'HisPartyMember', 0),
('admin', 'A01', 'SORTID', 'HisPartyMember', 1),
('admin', 'A01', 'A0160',  'HisPartyMember', 2),
('admin', 'A01', 'A0101',  'HisPartyMember', 3),
('admin', 'A01', 'A0104',  'HisPartyMember', 4),
('admin', 'A01', 'A0107A', 'HisPartyMember', 5),
('admin', 'A01', 'A0159',  'HisPartyMember', 6),
('admin', 'C02', 'C0201A', 'HisPartyMember', 7),
('admin', 'C02', 'C0221A', 'HisPartyMember', 8),
('admin', 'C02', 'C0231',  'HisPartyMember', 9),
('admin', 'C02', 'C0227',  'HisPartyMember', 10);

-- Metadata of the information structure: business types, information sets
-- and code tables, their items, the links that join sets, the code table
-- behind each coded item, the custom structures of the record windows and
-- the display texts of enumerations.
--
-- Conventions: names of sets, items and code tables are stored upper case
-- (D01, D0107); flags are the integers 1 and 0; OWNERTYPE holds "otHQB",
-- "otSelf" or "otSuper", FIELDTYPE "dbftString", "dbftInt", "dbftDate",
-- "dbftBool" or "dbftDouble". Columns are in the order positional inserts
-- rely on; every column a row may leave out has a default, and only key
-- columns refuse NULL (rows also arrive from other installations' files).

CREATE TABLE OS_BUSINESS (
  BUSINESSTYPE    varchar(30)  NOT NULL PRIMARY KEY,
  CAPTION         varchar(100) DEFAULT '',
  REMARKS         varchar(255) DEFAULT '',
  ORDERNUM        integer      DEFAULT 0,
  ISCODEGROUP     integer      DEFAULT 0,
  NOTUSEDBYADMIN  integer      DEFAULT 0
);

-- Information sets and code tables; NAME is also the database table name.
CREATE TABLE OS_TABLE (
  NAME            varchar(64)  NOT NULL PRIMARY KEY,
  CAPTION         varchar(100) DEFAULT '',
  REMARKS         varchar(255) DEFAULT '',
  OWNERTYPE       varchar(20)  DEFAULT 'otHQB',
  ISMAINTABLE     integer      DEFAULT 0,
  NOTUSEDBYADMIN  integer      DEFAULT 0,
  BUSINESSTYPE    varchar(30)  DEFAULT '',
  ORDERNUM        integer      DEFAULT 0,
  ISSINGLERECORD  integer      DEFAULT 0
);

-- Items; FIELDNAME is also the column name. A row with a non-empty
-- COMPUTESQL is an item computed by that expression instead of stored.
CREATE TABLE OS_FIELD (
  TABLENAME       varchar(64)   NOT NULL,
  FIELDNAME       varchar(64)   NOT NULL,
  CAPTION         varchar(100)  DEFAULT '',
  FIELDSIZE       integer       DEFAULT 0,
  FIELDTYPE       varchar(20)   DEFAULT 'dbftString',
  ISKEY           integer       DEFAULT 0,
  NOTUSEDBYADMIN  integer       DEFAULT 0,
  ISNULLABLE      integer       DEFAULT 1,
  ISSTATREQUIRED  integer       DEFAULT 0,
  ISSYSTEMMANAGED integer       DEFAULT 0,
  OWNERTYPE       varchar(20)   DEFAULT 'otHQB',
  REMARKS         varchar(255)  DEFAULT '',
  ORDERNUM        integer       DEFAULT 0,
  COMPUTESQL      varchar(2000) DEFAULT '',
  PRIMARY KEY (TABLENAME, FIELDNAME)
);

-- How two sets join: FROMTABLE.FROMFIELD = TOTABLE.TOFIELD.
CREATE TABLE OS_TABLELINK (
  FROMTABLE       varchar(64)  NOT NULL,
  FROMFIELD       varchar(64)  NOT NULL,
  TOTABLE         varchar(64)  NOT NULL,
  TOFIELD         varchar(64)  NOT NULL,
  LINKTYPE        varchar(20)  DEFAULT 'ltLeftJoin',
  ORDERNUM        integer      DEFAULT 0,
  REMARKS         varchar(255) DEFAULT '',
  PRIMARY KEY (FROMTABLE, FROMFIELD, TOTABLE, TOFIELD)
);

-- The code table an item takes its values from. An empty PARENTFIELDNAME
-- means SUP_CODE.
CREATE TABLE OS_LOOKUP (
  SOURCETABLE     varchar(64)  NOT NULL,
  SOURCEFIELD     varchar(64)  NOT NULL,
  FROMTABLE       varchar(64)  NOT NULL,
  FROMFIELD       varchar(64)  DEFAULT 'CODE',
  DISPLAYFIELD    varchar(64)  DEFAULT 'CODE_ABR2',
  PARENTFIELDNAME varchar(64)  DEFAULT '',
  REMARKS         varchar(255) DEFAULT '',
  PRIMARY KEY (SOURCETABLE, SOURCEFIELD)
);

-- Custom structures: which sets and items each business shows, in order.
-- An ORDERNUM of -1 means "not set" (the set's or item's own order is used).
CREATE TABLE OS_CUSTOM_BUSINESS (
  BUSINESSTYPE    varchar(64)  NOT NULL PRIMARY KEY,
  CAPTION         varchar(100) DEFAULT '',
  SYSTYPE         varchar(30)  DEFAULT '',
  ORDERNUM        integer      DEFAULT 0
);

CREATE TABLE OS_CUSTOM_TABLE (
  BUSINESSTYPE    varchar(64)  NOT NULL,
  TABLENAME       varchar(64)  NOT NULL,
  ORDERNUM        integer      DEFAULT -1,
  PRIMARY KEY (BUSINESSTYPE, TABLENAME)
);

CREATE TABLE OS_CUSTOM_FIELD (
  BUSINESSTYPE    varchar(64)  NOT NULL,
  TABLENAME       varchar(64)  NOT NULL,
  FIELDNAME       varchar(64)  NOT NULL,
  ORDERNUM        integer      DEFAULT -1,
  PRIMARY KEY (BUSINESSTYPE, TABLENAME, FIELDNAME)
);

-- Display texts of enumerations, per group in ORDERNUM order.
CREATE TABLE PUBLIC.SYS_ENUM_MAPPING (
  ENUMTYPE        varchar(30)  NOT NULL,
  ENUM            varchar(30)  NOT NULL,
  TEXT            varchar(100) DEFAULT '',
  ORDERNUM        integer      DEFAULT 0,
  PRIMARY KEY (ENUMTYPE, ENUM)
);

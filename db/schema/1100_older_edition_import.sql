-- The mapping tables of the import from the older edition: which old table
-- goes into which new table (and the statement that reads it), which old
-- column into which new column (through which code table), and how old codes
-- translate into new ones. The tables without suffix serve the ordinary older
-- edition, those ending in _LM its regional variant. They ship empty: an
-- installation fills them for the database it takes over.

CREATE TABLE imp_tableinfo (
  TABLEID      integer       NOT NULL PRIMARY KEY,
  srctable     varchar(64)   NOT NULL,
  desTable     varchar(64)   NOT NULL,
  tablecaption varchar(100)  NOT NULL DEFAULT '',
  COUNTSQL     varchar(4000) NOT NULL DEFAULT '',
  SRCSQL       varchar(4000) NOT NULL
);

CREATE TABLE imp_fieldinfo (
  ID        integer     NOT NULL PRIMARY KEY,
  srctable  varchar(64) NOT NULL,
  srcfield  varchar(64) NOT NULL,
  desfield  varchar(64) NOT NULL,
  codetable varchar(64) NOT NULL DEFAULT ''
);

CREATE TABLE imp_codemappinginfo (
  codetable varchar(64)  NOT NULL,
  srcvalue  varchar(100) NOT NULL,
  desValue  varchar(100) NOT NULL DEFAULT '',
  PRIMARY KEY (codetable, srcvalue)
);

CREATE TABLE imp_tableinfo_LM (LIKE imp_tableinfo INCLUDING ALL);
CREATE TABLE imp_fieldinfo_LM (LIKE imp_fieldinfo INCLUDING ALL);
CREATE TABLE imp_codemappinginfo_LM (LIKE imp_codemappinginfo INCLUDING ALL);

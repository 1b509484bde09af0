-- Report templates: reports (classes of templates) and their sub-tables with
-- the design tables that say how cells are computed, checked and filled,
-- analysis templates with their fetch conditions, report periods, and the
-- tables of filled reports that follow a sub-table when it is renumbered or
-- deleted.
--
-- The columns of every table stand in the order the outside reporting
-- program copies them by position: never reorder them, only append.
-- CONTENT holds a workbook in the client's own byte format (".cll" files).

CREATE TABLE RPTTEMPLATECLASS (
  CLASSID         varchar(4)    NOT NULL PRIMARY KEY,
  NAME            varchar(200)  DEFAULT '',
  PARENT          varchar(4)    DEFAULT '0',
  REMARKS         varchar(1000) DEFAULT '',
  MODIFIABLE      varchar(1)    DEFAULT '1',
  MODIPASSWORD    varchar(20)   DEFAULT '',
  MAINTITLE       varchar(200)  DEFAULT '',
  SUBTITLE        varchar(200)  DEFAULT '',
  MAKERONE        varchar(200)  DEFAULT '',
  MAKERTWO        varchar(200)  DEFAULT '',
  MAKETIME        varchar(20)   DEFAULT '',
  FILLINRANGE     varchar(200)  DEFAULT '',
  SECRETLEVEL     varchar(50)   DEFAULT '',
  PAPERSIZE       varchar(20)   DEFAULT 'A4',
  TYPE            varchar(4)    DEFAULT '2',
  SORTID          integer       DEFAULT 0
);

CREATE TABLE RPTTEMPLATE (
  RPTID           varchar(8)    NOT NULL,
  VERSION         varchar(10)   NOT NULL DEFAULT '1',
  NAME            varchar(160)  DEFAULT '',
  TYPE            varchar(4)    DEFAULT '',
  CONTENT         bytea,
  REMARKS         varchar(1000) DEFAULT '',
  MODIFIABLE      varchar(1)    DEFAULT '1',
  DATASOURCETYPE  varchar(10)   DEFAULT '',
  MODIPASSWORD    varchar(20)   DEFAULT '',
  VALIDTIMEBEGIN  timestamp,
  PRIMARY KEY (RPTID, VERSION)
);
CREATE INDEX RPTTEMPLATE_TYPE ON RPTTEMPLATE (TYPE);

CREATE TABLE RPTTEMPLATE_ATTRIBUTE (
  RPTID           varchar(8)    NOT NULL,
  VERSION         varchar(10)   NOT NULL DEFAULT '1',
  TEMPTYPE        varchar(2)    DEFAULT '0',
  TITLESIZE       integer       DEFAULT 16,
  CONTENTSIZE     integer       DEFAULT 12,
  BINBIGSIZE      integer       DEFAULT 250,
  ZHUBIGSIZE      integer       DEFAULT 200,
  ZHUSMALLSIZE    integer       DEFAULT 60,
  SORTWIDTH       integer       DEFAULT 80,
  TITLE           varchar(200)  DEFAULT '',
  SORTNAME        varchar(50)   DEFAULT '',
  DATASOURCE      integer       DEFAULT 0,
  AUTOFITWIDTH    integer       DEFAULT 0,
  PRINTACROSS     integer       DEFAULT 0
);
CREATE INDEX RPTTEMPLATE_ATTRIBUTE_RPTID ON RPTTEMPLATE_ATTRIBUTE (RPTID, VERSION);

CREATE TABLE RPTTEMPLATE_DEFINES (
  RPTID           varchar(8)    NOT NULL,
  VERSION         varchar(10)   DEFAULT '1',
  CONID           varchar(50)   DEFAULT '',
  LEVELNUM        integer       DEFAULT 0,
  CONDITIONTYPE   varchar(10)   DEFAULT '',
  SEQNUM          integer       DEFAULT 0,
  NOVISIBLE       varchar(1)    DEFAULT '0',
  ISNEWLINE       varchar(1)    DEFAULT '0',
  USERNUM         varchar(50)   DEFAULT '',
  SQLSEG          text          DEFAULT '',
  SQLMUTI         text          DEFAULT '',
  LINKSEG         text          DEFAULT '',
  LINKMUTI        text          DEFAULT '',
  PARAMETER       text          DEFAULT '',
  NEWNAME         varchar(200)  DEFAULT '',
  NOTE            varchar(1000) DEFAULT '',
  ISCALCULATE     varchar(1)    DEFAULT '0'
);
CREATE INDEX RPTTEMPLATE_DEFINES_RPTID ON RPTTEMPLATE_DEFINES (RPTID);

CREATE TABLE RPTTEMPLATE_DEFINE (
  RPTID           varchar(8)    NOT NULL,
  DEFINEID        varchar(50)   DEFAULT '',
  PARENTID        varchar(50)   DEFAULT '',
  CONDITIONTYPE   varchar(10)   DEFAULT '',
  SEQNUM          integer       DEFAULT 0,
  NEWNAME         varchar(200)  DEFAULT '',
  NOTVISIBLE      varchar(1)    DEFAULT '0',
  ISNEWLINE       varchar(1)    DEFAULT '0',
  ISNEWNUM        varchar(1)    DEFAULT '0',
  USERNUM         varchar(50)   DEFAULT '',
  SQLSEG          text          DEFAULT '',
  SQLMUTI         text          DEFAULT '',
  LINKSEG         text          DEFAULT '',
  LINKMUTI        text          DEFAULT '',
  PARAMETER       text          DEFAULT '',
  NOTE            varchar(1000) DEFAULT '',
  NOTUSEMEASURE   varchar(1)    DEFAULT '0',
  LEVELNUM        integer       DEFAULT 0
);
CREATE INDEX RPTTEMPLATE_DEFINE_RPTID ON RPTTEMPLATE_DEFINE (RPTID);

CREATE TABLE RPTBLOCK (
  RPTID           varchar(8)    NOT NULL,
  VERSION         varchar(10)   DEFAULT '1',
  BLOCKID         varchar(50)   DEFAULT '',
  BLOCKNAME       varchar(200)  DEFAULT '',
  STARTROW        integer       DEFAULT 0,
  STARTCOLUMN     integer       DEFAULT 0,
  ENDROW          integer       DEFAULT 0,
  ENDCOLUMN       integer       DEFAULT 0,
  REMARKS         varchar(1000) DEFAULT '',
  RPTTOP          integer       DEFAULT 0,
  RPTLEFT         integer       DEFAULT 0,
  RPTBOTTOM       integer       DEFAULT 0,
  RPTRIGHT        integer       DEFAULT 0,
  COLORINDEX      integer       DEFAULT 0
);
CREATE INDEX RPTBLOCK_RPTID ON RPTBLOCK (RPTID);

CREATE TABLE RPTSQL (
  RPTID           varchar(8)    NOT NULL,
  VERSION         varchar(10)   DEFAULT '1',
  SQLID           varchar(50)   DEFAULT '',
  ISOPTIMIZED     varchar(1)    DEFAULT '0',
  STARTROW        integer       DEFAULT 0,
  STARTCOLUMN     integer       DEFAULT 0,
  ENDROW          integer       DEFAULT 0,
  ENDCOLUMN       integer       DEFAULT 0,
  SQL             text          DEFAULT '',
  PARAMETER       text          DEFAULT ''
);
CREATE INDEX RPTSQL_RPTID ON RPTSQL (RPTID);

CREATE TABLE RPTDATASOURCE (
  RPTID           varchar(8)    NOT NULL,
  VERSION         varchar(10)   DEFAULT '1',
  BLOCKID         varchar(50)   DEFAULT '',
  ROWID           integer       DEFAULT 0,
  COLID           integer       DEFAULT 0,
  FIELDNAME       varchar(64)   DEFAULT '',
  TABLENAME       varchar(64)   DEFAULT '',
  FIELDNAMECHN    varchar(200)  DEFAULT '',
  TABLENAMECHN    varchar(200)  DEFAULT ''
);
CREATE INDEX RPTDATASOURCE_RPTID ON RPTDATASOURCE (RPTID);

CREATE TABLE RPTVARIABLE (
  RPTID           varchar(8)    NOT NULL,
  VERSION         varchar(10)   DEFAULT '1',
  ID              varchar(50)   DEFAULT '',
  TROW            integer       DEFAULT 0,
  TCOLUMN         integer       DEFAULT 0,
  TNAME           varchar(50)   DEFAULT ''
);
CREATE INDEX RPTVARIABLE_RPTID ON RPTVARIABLE (RPTID);

CREATE TABLE RPTCHECKRULE (
  RPTID           varchar(8)    NOT NULL,
  VERSION         varchar(10)   DEFAULT '1',
  CHECKID         varchar(50)   DEFAULT '',
  CHECKRULE       text          DEFAULT '',
  CHECKTYPE       varchar(10)   DEFAULT ''
);
CREATE INDEX RPTCHECKRULE_RPTID ON RPTCHECKRULE (RPTID);

CREATE TABLE RPTCHECKRULERELATETABLE (
  RPTID           varchar(8)    NOT NULL,
  VERSION         varchar(10)   DEFAULT '1',
  CHECKID         varchar(50)   DEFAULT '',
  ID              varchar(50)   DEFAULT '',
  TABLENAME       varchar(8)    DEFAULT '',
  TABLEVERSION    varchar(10)   DEFAULT '1'
);
CREATE INDEX RPTCHECKRULERELATETABLE_RPTID ON RPTCHECKRULERELATETABLE (RPTID);
CREATE INDEX RPTCHECKRULERELATETABLE_TABLENAME ON RPTCHECKRULERELATETABLE (TABLENAME);

CREATE TABLE RPTFORMULA (
  RPTID           varchar(8)    NOT NULL,
  VERSION         varchar(10)   DEFAULT '1',
  CHECKID         varchar(50)   DEFAULT '',
  FORMULAID       varchar(50)   DEFAULT '',
  EXPRESSION      text          DEFAULT '',
  RELATION        varchar(10)   DEFAULT '',
  ITYPE           varchar(10)   DEFAULT '',
  FTYPE           varchar(10)   DEFAULT '',
  PARENTID        varchar(50)   DEFAULT '',
  ORIGINEXPRESSION text         DEFAULT ''
);
CREATE INDEX RPTFORMULA_RPTID ON RPTFORMULA (RPTID);

CREATE TABLE RPTFORMULAELEMENT (
  RPTID           varchar(8)    NOT NULL,
  VERSION         varchar(10)   DEFAULT '1',
  CHECKID         varchar(50)   DEFAULT '',
  FORMULAID       varchar(50)   DEFAULT '',
  TYPE            varchar(10)   DEFAULT '',
  ID              varchar(50)   DEFAULT '',
  TABLENAME       varchar(8)    DEFAULT '',
  ROWID           integer       DEFAULT 0,
  COLID           integer       DEFAULT 0,
  PREFIX          varchar(50)   DEFAULT '',
  POSTFIX         varchar(50)   DEFAULT '',
  OPERATOR        varchar(10)   DEFAULT '',
  EXPRESSION      text          DEFAULT ''
);
CREATE INDEX RPTFORMULAELEMENT_RPTID ON RPTFORMULAELEMENT (RPTID);
CREATE INDEX RPTFORMULAELEMENT_TABLENAME ON RPTFORMULAELEMENT (TABLENAME);

CREATE TABLE RPTMEASUREBIND (
  RPTID           varchar(8)    NOT NULL,
  BINDID          varchar(50)   NOT NULL
);
CREATE INDEX RPTMEASUREBIND_RPTID ON RPTMEASUREBIND (RPTID);

CREATE TABLE RPTBINDMEASURE (
  BINDID          varchar(50)   NOT NULL,
  MEASUREID       varchar(50)   DEFAULT '',
  ROWID           integer       DEFAULT 0,
  COLID           integer       DEFAULT 0
);
CREATE INDEX RPTBINDMEASURE_BINDID ON RPTBINDMEASURE (BINDID);

CREATE TABLE RPTCELL (
  RPTID           varchar(8)    NOT NULL,
  VERSION         varchar(10)   DEFAULT '1',
  ROWID           integer       DEFAULT 0,
  COLID           integer       DEFAULT 0,
  CELLTYPE        varchar(10)   DEFAULT '',
  CELLVALUE       text          DEFAULT ''
);
CREATE INDEX RPTCELL_RPTID ON RPTCELL (RPTID);

CREATE TABLE RPTALLFETCH (
  CLASSID         varchar(50)   NOT NULL,
  TMPNAME         varchar(200)  DEFAULT '',
  SORTID          integer       DEFAULT 0,
  FETCHTYPE       varchar(2)    DEFAULT '4',
  CONTENT         bytea
);

CREATE TABLE RPTALLFETCHCOND (
  CLASSID         varchar(50)   NOT NULL,
  CONID           varchar(50)   DEFAULT '',
  LEVELNUM        integer       DEFAULT 0,
  SORTID          integer       DEFAULT 0,
  CAPTION         varchar(200)  DEFAULT '',
  PARENTID        varchar(50)   DEFAULT '',
  PRESSION        text          DEFAULT '',
  NOVISIBLE       varchar(1)    DEFAULT '0'
);

CREATE TABLE RPTALLFETCHCONDELE (
  CONID           varchar(50)   NOT NULL,
  SORTID          integer       DEFAULT 0,
  CUSTOMTIME      varchar(1)    DEFAULT '0',
  TIMENAME        varchar(100)  DEFAULT '',
  TIMEBEGIN       varchar(20)   DEFAULT '',
  TIMEEND         varchar(20)   DEFAULT '',
  RPTID           varchar(8)    DEFAULT '',
  CAPTION         varchar(200)  DEFAULT '',
  ROWCOL          varchar(10)   DEFAULT '',
  ROW             integer       DEFAULT 0,
  COL             integer       DEFAULT 0,
  RELATE          varchar(10)   DEFAULT '',
  ISNEG           varchar(1)    DEFAULT '0',
  ISDIV           varchar(1)    DEFAULT '0'
);
CREATE INDEX RPTALLFETCHCONDELE_RPTID ON RPTALLFETCHCONDELE (RPTID);

CREATE TABLE T_RPT_DURATION (
  ORGID           varchar(100)  NOT NULL,
  DURNAME         varchar(100)  NOT NULL,
  BEGINTIME       varchar(20)   DEFAULT '',
  ENDTIME         varchar(20)   DEFAULT ''
);

CREATE TABLE RPTREPORT (
  REPORTID        varchar(50)   NOT NULL,
  TEMID           varchar(8)    NOT NULL,
  ORGID           varchar(100)  DEFAULT '',
  REPORTNAME      varchar(200)  DEFAULT '',
  BEGINTIME       varchar(20)   DEFAULT '',
  ENDTIME         varchar(20)   DEFAULT '',
  MAKETIME        timestamp
);
CREATE INDEX RPTREPORT_TEMID ON RPTREPORT (TEMID);

CREATE TABLE RPTREPORTDATA (
  REPORTID        varchar(50)   NOT NULL,
  CONTENT         bytea
);
CREATE INDEX RPTREPORTDATA_REPORTID ON RPTREPORTDATA (REPORTID);

CREATE TABLE RPTSINGLETMPCONDITION (
  RPTID           varchar(8)    NOT NULL,
  CONID           varchar(50)   DEFAULT '',
  CAPTION         varchar(200)  DEFAULT '',
  PRESSION        text          DEFAULT ''
);
CREATE INDEX RPTSINGLETMPCONDITION_RPTID ON RPTSINGLETMPCONDITION (RPTID);

CREATE TABLE RPTCOMBINEFETCHCONDELEMENTS (
  RPTID           varchar(8)    NOT NULL,
  CONID           varchar(50)   DEFAULT '',
  SORTID          integer       DEFAULT 0,
  ROW             integer       DEFAULT 0,
  COL             integer       DEFAULT 0,
  RELATE          varchar(10)   DEFAULT ''
);
CREATE INDEX RPTCOMBINEFETCHCONDELEMENTS_RPTID ON RPTCOMBINEFETCHCONDELEMENTS (RPTID);

-- Rosters and person documents: the templates (PT_STANDARD), the columns of
-- a roster template, the field positions and statements of a document
-- template, the values kept per person and the persons queued for printing.
-- A document template's FILE holds a workbook in the client's own byte format.
-- VALUETYPE of a field: '0' text, '1' the person's photo.

CREATE TABLE PT_STANDARD (
  STDDCLASS   varchar(20)   NOT NULL PRIMARY KEY,
  TYPE        varchar(30)   NOT NULL,
  TITLE       varchar(200)  DEFAULT '',
  REMARKS     varchar(1000) DEFAULT '',
  SORTID      integer       DEFAULT 0,
  FILE        bytea,
  ONESHEET    varchar(1)    DEFAULT '0',
  UPORDOWN    varchar(1)    DEFAULT '0',
  CURRENTROW  integer       DEFAULT 0,
  CURRENTCOL  integer       DEFAULT 0
);
CREATE INDEX PT_STANDARD_TYPE ON PT_STANDARD (TYPE, SORTID);

CREATE TABLE PT_STANDARDCOL (
  STDDCLASS   varchar(20)   NOT NULL REFERENCES PT_STANDARD ON DELETE CASCADE,
  CAPTION     varchar(100)  DEFAULT '',
  TABLENAME   varchar(30)   NOT NULL,
  FIELDNAME   varchar(30)   NOT NULL,
  SORTID      integer       NOT NULL,
  ORDERBY     varchar(1)    DEFAULT '0',
  PRIMARY KEY (STDDCLASS, SORTID)
);

CREATE TABLE PT_STANDARDPOS (
  STDDCLASS   varchar(20)   NOT NULL REFERENCES PT_STANDARD ON DELETE CASCADE,
  STDDID      varchar(30)   NOT NULL,
  POSCOL      integer       NOT NULL,
  POSROW      integer       NOT NULL,
  SHEET       integer       DEFAULT 0,
  VALUETYPE   varchar(2)    DEFAULT '0',
  ORDERNUM    integer       DEFAULT 0,
  FONTSIZE    double precision DEFAULT 0,
  PRIMARY KEY (STDDCLASS, STDDID)
);

CREATE TABLE PT_STANDARDSQL (
  STDDCLASS   varchar(20)   NOT NULL,
  STDDID      varchar(30)   NOT NULL,
  SQL         text          NOT NULL,
  SORTID      integer       DEFAULT 0,
  VALUETYPE   varchar(2)    DEFAULT '0',
  NEWNOW      varchar(1)    DEFAULT '0',
  PRIMARY KEY (STDDCLASS, STDDID),
  FOREIGN KEY (STDDCLASS, STDDID) REFERENCES PT_STANDARDPOS ON DELETE CASCADE
);

CREATE TABLE PT_STANDARDVALUE (
  STDDCLASS   varchar(20)   NOT NULL,
  A0000       varchar(50)   NOT NULL,
  STDDID      varchar(30)   NOT NULL,
  VALUE       text,
  PRIMARY KEY (STDDCLASS, A0000, STDDID),
  FOREIGN KEY (STDDCLASS, STDDID) REFERENCES PT_STANDARDPOS ON DELETE CASCADE
);

-- One entry per person and template; two entries never share an order number.
CREATE TABLE PT_STANDARDPSN (
  STDDCLASS   varchar(20)   NOT NULL REFERENCES PT_STANDARD ON DELETE CASCADE,
  ORDERNUM    integer       NOT NULL,
  A0000       varchar(50)   NOT NULL,
  A0101       varchar(50),
  PRIMARY KEY (STDDCLASS, A0000),
  UNIQUE (STDDCLASS, ORDERNUM) DEFERRABLE INITIALLY DEFERRED
);

-- The shipped roster templates, one or more per kind.
INSERT INTO PT_STANDARD (STDDCLASS, TYPE, TITLE, SORTID) VALUES
('ORG01', 'PartyOrg', '党组织名册', 10),
('LDR01', 'Leader', '班子成员名册', 10),
('PM01', 'PartyMember', '党员名册', 10),
('APM01', 'ApplyPartyMember', '申请人名册', 10),
('ACM01', 'ActiveMember', '积极分子名册', 10),
('ARM01', 'ArrangedMember', '发展对象名册', 10);

INSERT INTO PT_STANDARDCOL (STDDCLASS, CAPTION, TABLENAME, FIELDNAME, SORTID, ORDERBY) VALUES
('ORG01', '党组织代码', 'D01', 'D0107', 1, '1'),
('ORG01', '党组织名称', 'D01', 'D0101', 2, '0'),
('ORG01', '组织类别', 'D01', 'D0121', 3, '0'),
('LDR01', '党组织名称', 'D01', 'D0101', 1, '0'),
('LDR01', '姓名', 'D30', 'D3004', 2, '0'),
('LDR01', '职务', 'D30', 'D3007', 3, '0'),
('PM01', '姓名', 'A01', 'A0101', 1, '0'),
('PM01', '性别', 'A01', 'A0104', 2, '0'),
('PM01', '出生日期', 'A01', 'A0107A', 3, '0'),
('PM01', '民族', 'A01', 'A0117', 4, '0'),
('PM01', '所在党组织', 'A01', 'A0160', 5, '0'),
('APM01', '姓名', 'A01', 'A0101', 1, '0'),
('APM01', '性别', 'A01', 'A0104', 2, '0'),
('APM01', '出生日期', 'A01', 'A0107A', 3, '0'),
('APM01', '所在党组织', 'A01', 'A0160', 4, '0'),
('ACM01', '姓名', 'A01', 'A0101', 1, '0'),
('ACM01', '性别', 'A01', 'A0104', 2, '0'),
('ACM01', '所在党组织', 'A01', 'A0160', 3, '0'),
('ARM01', '姓名', 'A01', 'A0101', 1, '0'),
('ARM01', '性别', 'A01', 'A0104', 2, '0'),
('ARM01', '所在党组织', 'A01', 'A0160', 3, '0');

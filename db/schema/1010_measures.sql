-- Measures: the top node of the measure tree, the fixed measures over the
-- standard structure (ISSTATISTIC "1", read-only in the client), and the
-- dictionary of database functions a measure condition may use.
--
-- New measures and sets take their MEASUREID from T_MANAGER_MEASURE_ID; the
-- identifiers below it are kept for the rows shipped here.

CREATE SEQUENCE T_MANAGER_MEASURE_ID START 1000;

INSERT INTO T_MANAGER_MEASURE (MEASUREID, MEASURENAME, PARENTID, REMARKS, ISCATEGORY, SORTID, ISSTATISTIC,
                               CONDITION, DESCRIPTION, SQLTEXT, FROMTABLE, MAINTABLE, TESTSELECT) VALUES
('0',   '统计指标', '',    '全部指标集的根结点', '1', 0, '0', '', '', '', '', '', ''),
('100', '人员基本情况', '0', '固定指标：性别、人员类别、民族', '1', 1, '1', '', '', '', '', '', ''),
('101', '男性', '100', '', '0', 2, '1', 'A01.A0104 = ''1''', '性别 等于 男性',
 'SELECT A01.A0000 FROM A01 WHERE A01.A0104 = ''1''', 'A01', 'A01', ''),
('102', '女性', '100', '', '0', 3, '1', 'A01.A0104 = ''2''', '性别 等于 女性',
 'SELECT A01.A0000 FROM A01 WHERE A01.A0104 = ''2''', 'A01', 'A01', ''),
('103', '正式党员', '100', '', '0', 4, '1', 'A01.A0159 = ''5''', '人员类别 等于 正式党员',
 'SELECT A01.A0000 FROM A01 WHERE A01.A0159 = ''5''', 'A01', 'A01', ''),
('104', '预备党员', '100', '', '0', 5, '1', 'A01.A0159 = ''4''', '人员类别 等于 预备党员',
 'SELECT A01.A0000 FROM A01 WHERE A01.A0159 = ''4''', 'A01', 'A01', ''),
('105', '少数民族', '100', '', '0', 6, '1', 'A01.A0117 <> ''01''', '民族 不等于 汉族',
 'SELECT A01.A0000 FROM A01 WHERE A01.A0117 <> ''01''', 'A01', 'A01', '');

INSERT INTO SQL_CONDITION (BUILDERID, ORDERNUM, FIELDNAME, TABLENAME, LBRACKET, OPERATOR, RBRACKET, CONDITIONLINK,
                           VALUE, TEXT, REMARKS, MODELFLAG, VALUETYPE, COMPUTEFIELD) VALUES
('101', 0, 'A0104', 'A01', '', 'coEqual',    '', 'clAnd', '1',  '男性',     '性别 等于 男性',     'MEASURE', 'cvNormal', ''),
('102', 0, 'A0104', 'A01', '', 'coEqual',    '', 'clAnd', '2',  '女性',     '性别 等于 女性',     'MEASURE', 'cvNormal', ''),
('103', 0, 'A0159', 'A01', '', 'coEqual',    '', 'clAnd', '5',  '正式党员', '人员类别 等于 正式党员', 'MEASURE', 'cvNormal', ''),
('104', 0, 'A0159', 'A01', '', 'coEqual',    '', 'clAnd', '4',  '预备党员', '人员类别 等于 预备党员', 'MEASURE', 'cvNormal', ''),
('105', 0, 'A0117', 'A01', '', 'coNotEqual', '', 'clAnd', '01', '汉族',     '民族 不等于 汉族',   'MEASURE', 'cvNormal', '');

-- Function groups: a tree by FGPARENT ("" for the top groups).
CREATE TABLE T_DICT_FUNCGROUP (
  FGNAME          varchar(100)  NOT NULL,
  FGCODE          varchar(20)   NOT NULL PRIMARY KEY,
  FGPARENT        varchar(20)   DEFAULT ''
);

-- Functions: FCODE is written into the condition with its PARNUMBER
-- parameters between brackets; PROTOTYPE shows what each parameter means.
CREATE TABLE T_DICT_FUNCTION (
  FNAME           varchar(100)  NOT NULL,
  FGROUP          varchar(20)   NOT NULL,
  FCODE           varchar(50)   NOT NULL,
  PROTOTYPE       varchar(200)  DEFAULT '',
  PARNUMBER       integer       DEFAULT 0
);

INSERT INTO T_DICT_FUNCGROUP (FGNAME, FGCODE, FGPARENT) VALUES
('数据库函数', '01', ''),
('字符串函数', '0101', '01'),
('日期函数',   '0102', '01'),
('数值函数',   '0103', '01');

INSERT INTO T_DICT_FUNCTION (FNAME, FGROUP, FCODE, PROTOTYPE, PARNUMBER) VALUES
('取子串',     '0101', 'SUBSTR',    'SUBSTR(字符串,开始位置,长度)', 3),
('左边字符',   '0101', 'LEFT',      'LEFT(字符串,长度)', 2),
('右边字符',   '0101', 'RIGHT',     'RIGHT(字符串,长度)', 2),
('字符串长度', '0101', 'LENGTH',    'LENGTH(字符串)', 1),
('去掉空格',   '0101', 'TRIM',      'TRIM(字符串)', 1),
('转为大写',   '0101', 'UPPER',     'UPPER(字符串)', 1),
('日期转文字', '0102', 'TO_CHAR',   'TO_CHAR(日期,格式)  格式如 ''YYYYMMDD''', 2),
('日期部分',   '0102', 'DATE_PART', 'DATE_PART(部分,日期)  部分如 ''year''', 2),
('绝对值',     '0103', 'ABS',       'ABS(数值)', 1),
('四舍五入',   '0103', 'ROUND',     'ROUND(数值,小数位数)', 2),
('向下取整',   '0103', 'FLOOR',     'FLOOR(数值)', 1),
('转为数值',   '0103', 'TO_NUMBER', 'TO_NUMBER(字符串,格式)  格式如 ''99999999''', 2);

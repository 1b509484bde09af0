-- Check rules: stored conditions that find records in error. A rule belongs
-- to one business (PARM); its conditions are rows of SQL_CONDITION with
-- BUILDERID = ID and MODELFLAG 'INFOCHECK', read in ORDERNUM order and run
-- as one bracketed group after the organization subtree. TABLE_INFO names
-- the sets whose sheet pages the result list shows. Only rules with VALID
-- '1' run. docs/general-search-and-check-rules.md describes the shipped rules.

CREATE TABLE DB_CHECK_RULE (
  ID              varchar(50)   PRIMARY KEY,
  TABLE_INFO      varchar(200)  DEFAULT '',
  EXP_SQL_CH      varchar(1000) DEFAULT '',
  ERROR_INTRO     varchar(100)  DEFAULT '',
  PARM            varchar(50)   NOT NULL,
  VALID           varchar(1)    DEFAULT '1'
);

INSERT INTO DB_CHECK_RULE (ID, TABLE_INFO, EXP_SQL_CH, ERROR_INTRO, PARM, VALID) VALUES
('PM001', 'A01,C02', '党员没有填写入党日期（加入组织日期为空或为“<无>”）。', '缺少入党日期', 'PartyMember', '1'),
('PM002', 'A01', '党员的居民身份证号既不是15位也不是18位。', '身份证号码位数错误', 'PartyMember', '1'),
('PM003', 'A01', '党员的居民身份证号含有数字和末位X以外的字符。', '身份证号码含非法字符', 'PartyMember', '1'),
('PM004', 'A01', '党员没有填写出生日期。', '缺少出生日期', 'PartyMember', '1'),
('PM005', 'A01', '党员没有填写性别。', '缺少性别', 'PartyMember', '1'),
('PM006', 'A01,C02', '人员类别为正式党员，但没有填写转正日期。', '正式党员缺少转正日期', 'PartyMember', '1'),
('PM007', 'A01', '18位居民身份证号中的出生日期与填写的出生日期不一致。', '出生日期与身份证不符', 'PartyMember', '1'),
('AP001', 'A01', '申请入党人未满18周岁（按出生日期计算）。', '申请人未满18周岁', 'ApplyPartyMember', '1'),
('AP002', 'A01,C01', '申请入党人没有填写申请入党日期。', '缺少申请入党日期', 'ApplyPartyMember', '1'),
('AP003', 'A01', '申请入党人的居民身份证号既不是15位也不是18位。', '身份证号码位数错误', 'ApplyPartyMember', '1'),
('AP004', 'A01', '申请入党人没有填写出生日期。', '缺少出生日期', 'ApplyPartyMember', '1'),
('PO001', 'D01', '党组织没有填写组织类别。', '缺少组织类别', 'PartyOrg', '1'),
('PO002', 'D01', '党组织没有填写批准建立党组织日期。', '缺少批准建立日期', 'PartyOrg', '1'),
('PO003', 'D01', '党组织的邮政编码不是六位数字。', '邮政编码格式错误', 'PartyOrg', '1');

-- Conditions. OPERATOR, CONDITIONLINK and VALUETYPE hold enumerator names;
-- COMPUTEFIELD, when given, is the expression tested in place of the item.
INSERT INTO SQL_CONDITION (BUILDERID, ORDERNUM, TABLENAME, FIELDNAME, LBRACKET, OPERATOR, RBRACKET, CONDITIONLINK,
                           VALUE, TEXT, MODELFLAG, VALUETYPE, COMPUTEFIELD) VALUES
('PM001', 1, 'C02', 'C0201A', '', 'coNull', '', 'clAnd', '', '', 'INFOCHECK', 'cvNormal', ''),

('PM002', 1, 'A01', 'A0184', '', 'coNotNull', '', 'clAnd', '', '', 'INFOCHECK', 'cvNormal', ''),
('PM002', 2, 'A01', 'A0184', '', 'coNotIn', '', 'clAnd', '15,18', '15位或18位', 'INFOCHECK', 'cvNormal',
 'LENGTH(TRIM(A01.A0184))'),

('PM003', 1, 'A01', 'A0184', '', 'coNotNull', '', 'clAnd', '', '', 'INFOCHECK', 'cvNormal', ''),
('PM003', 2, 'A01', 'A0184', '', 'coEqual', '', 'clAnd', '0', '含非法字符', 'INFOCHECK', 'cvNormal',
 'CASE WHEN UPPER(TRIM(A01.A0184)) ~ ''^[0-9]*[0-9X]$'' THEN ''1'' ELSE ''0'' END'),

('PM004', 1, 'A01', 'A0107A', '', 'coNull', '', 'clAnd', '', '', 'INFOCHECK', 'cvNormal', ''),

('PM005', 1, 'A01', 'A0104', '', 'coNull', '', 'clAnd', '', '', 'INFOCHECK', 'cvNormal', ''),

('PM006', 1, 'A01', 'A0159', '', 'coEqual', '', 'clAnd', '5', '正式党员', 'INFOCHECK', 'cvNormal', ''),
('PM006', 2, 'C02', 'C0217', '', 'coNull', '', 'clAnd', '', '', 'INFOCHECK', 'cvNormal', ''),

('PM007', 1, 'A01', 'A0184', '', 'coEqual', '', 'clAnd', '18', '18位', 'INFOCHECK', 'cvNormal',
 'LENGTH(TRIM(A01.A0184))'),
('PM007', 2, 'A01', 'A0107A', '', 'coEqual', '', 'clAnd', '8', '8位日期', 'INFOCHECK', 'cvNormal',
 'LENGTH(TRIM(A01.A0107A))'),
('PM007', 3, 'A01', 'A0184', '', 'coNotEqual', '', 'clAnd', 'TRIM(A01.A0107A)', '出生日期', 'INFOCHECK', 'cvFunction',
 'SUBSTR(TRIM(A01.A0184), 7, 8)'),

('AP001', 1, 'A01', 'A0107A', '', 'coNotNull', '', 'clAnd', '', '', 'INFOCHECK', 'cvNormal', ''),
('AP001', 2, 'A01', 'A0107A', '', 'coGreater', '', 'clAnd',
 'TO_CHAR(CURRENT_DATE - INTERVAL ''18 years'', ''YYYYMMDD'')', '18年前的今天', 'INFOCHECK', 'cvFunction', ''),

('AP002', 1, 'C01', 'C0101', '', 'coNull', '', 'clAnd', '', '', 'INFOCHECK', 'cvNormal', ''),

('AP003', 1, 'A01', 'A0184', '', 'coNotNull', '', 'clAnd', '', '', 'INFOCHECK', 'cvNormal', ''),
('AP003', 2, 'A01', 'A0184', '', 'coNotIn', '', 'clAnd', '15,18', '15位或18位', 'INFOCHECK', 'cvNormal',
 'LENGTH(TRIM(A01.A0184))'),

('AP004', 1, 'A01', 'A0107A', '', 'coNull', '', 'clAnd', '', '', 'INFOCHECK', 'cvNormal', ''),

('PO001', 1, 'D01', 'D0121', '', 'coNull', '', 'clAnd', '', '', 'INFOCHECK', 'cvNormal', ''),

('PO002', 1, 'D01', 'D0144', '', 'coNull', '', 'clAnd', '', '', 'INFOCHECK', 'cvNormal', ''),

('PO003', 1, 'D01', 'D0192', '', 'coNotNull', '', 'clAnd', '', '', 'INFOCHECK', 'cvNormal', ''),
('PO003', 2, 'D01', 'D0192', '', 'coEqual', '', 'clAnd', '0', '不是六位数字', 'INFOCHECK', 'cvNormal',
 'CASE WHEN TRIM(D01.D0192) ~ ''^[0-9]{6}$'' THEN ''1'' ELSE ''0'' END');

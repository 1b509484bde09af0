-- The custom structures of the three record businesses (which sets and items
-- their windows show, in order) and the display texts of the enumerations
-- the editors show in words.

-- SYSTYPE is the business type whose sets the business shows first
-- (D organizations, A members, C applicants).
INSERT INTO OS_CUSTOM_BUSINESS (BUSINESSTYPE, CAPTION, SYSTYPE, ORDERNUM) VALUES
('PartyOrg',         '党组织信息',     'D', 1),
('PartyMember',      '党员信息',       'A', 2),
('ApplyPartyMember', '申请入党人信息', 'C', 3);

INSERT INTO OS_CUSTOM_TABLE (BUSINESSTYPE, TABLENAME, ORDERNUM) VALUES
('PartyOrg', 'D01', 1), ('PartyOrg', 'D05', 2), ('PartyOrg', 'D16', 3), ('PartyOrg', 'D30', 4),
('PartyMember', 'A01', 1), ('PartyMember', 'A02', 2), ('PartyMember', 'A06', 3), ('PartyMember', 'A08', 4),
('PartyMember', 'A14', 5), ('PartyMember', 'A98', 6), ('PartyMember', 'C02', 7), ('PartyMember', 'C03', 8),
('PartyMember', 'C06', 9), ('PartyMember', 'C09', 10), ('PartyMember', 'C12', 11), ('PartyMember', 'C62', 12),
('ApplyPartyMember', 'A01', 1), ('ApplyPartyMember', 'A02', 2), ('ApplyPartyMember', 'A06', 3),
('ApplyPartyMember', 'A08', 4), ('ApplyPartyMember', 'A14', 5), ('ApplyPartyMember', 'A98', 6),
('ApplyPartyMember', 'C01', 7);

-- Each custom set shows the set's key first (order 1), then every item the
-- user enters, in the set's own order; items kept by the system (SORTID,
-- AKKY, the completed dates) are not shown.
INSERT INTO OS_CUSTOM_FIELD (BUSINESSTYPE, TABLENAME, FIELDNAME, ORDERNUM)
SELECT c.BUSINESSTYPE, c.TABLENAME, f.FIELDNAME,
       row_number() OVER (PARTITION BY c.BUSINESSTYPE, c.TABLENAME ORDER BY f.ISKEY DESC, f.ORDERNUM)
  FROM OS_CUSTOM_TABLE c
  JOIN OS_FIELD f ON f.TABLENAME = c.TABLENAME
 WHERE f.ISKEY = 1 OR f.ISSYSTEMMANAGED = 0;

-- The condition operators end with coIn: the search window drops a last
-- coIn, and "not in" is not offered to users.
INSERT INTO PUBLIC.SYS_ENUM_MAPPING (ENUMTYPE, ENUM, TEXT, ORDERNUM) VALUES
('ownerType', 'otHQB',   '中央下发',   1),
('ownerType', 'otSelf',  '本单位自建', 2),
('ownerType', 'otSuper', '上级下发',   3),
('fieldType', 'dbftString', '字符型', 1),
('fieldType', 'dbftInt',    '整数型', 2),
('fieldType', 'dbftDate',   '日期型', 3),
('fieldType', 'dbftBool',   '逻辑型', 4),
('fieldType', 'dbftDouble', '数值型', 5),
('operator', 'coEqual',        '等于',     1),
('operator', 'coNotEqual',     '不等于',   2),
('operator', 'coGreater',      '大于',     3),
('operator', 'coGreaterEqual', '大于等于', 4),
('operator', 'coLesser',       '小于',     5),
('operator', 'coLesserEqual',  '小于等于', 6),
('operator', 'coLeftContain',  '开头是',   7),
('operator', 'coRightContain', '结尾是',   8),
('operator', 'coContain',      '包含',     9),
('operator', 'coNull',         '为空',     10),
('operator', 'coNotNull',      '不为空',   11),
('operator', 'coIn',           '在其中',   12);
